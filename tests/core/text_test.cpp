/*
 * Tests the text helpers and Report. quote escapes backslashes, quotes and controls but leaves
 * non-ASCII bytes alone. lossy_utf8 replaces ill-formed bytes, and is_valid_utf8 checks the same
 * bytes. lower_case applies full Unicode lower-casing. The OS error helpers map an error code's
 * category and value to a message and a kind name. A Report exposes a plain form with only its
 * outermost message and a detailed form with causes and location.
 */
#include "core/report.h"
#include "core/text.h"

#include <gtest/gtest.h>

#include <ios>

namespace kelpo {
namespace {

TEST(Quote, EscapesBackslashQuoteAndControls) {
  struct Case { std::string_view in, out; };
  for (const Case& c : {Case{"plain", "\"plain\""},
                        Case{"C:\\Games\\x", "\"C:\\\\Games\\\\x\""},
                        Case{"say \"hi\"", "\"say \\\"hi\\\"\""},
                        Case{"a\nb", "\"a\\nb\""},
                        Case{"é", "\"é\""}}) {
    EXPECT_EQ(quote(c.in), c.out) << c.in;
  }
}

TEST(Utf8, LossyReplacesEachIllFormedSequence) {
  struct Case { std::string_view in, out; bool valid; };
  // A sequence cut short yields one replacement for all its bytes. Bytes that can never begin a
  // valid sequence, such as a surrogate or overlong encoding, yield one replacement each: three
  // for the surrogate, two for the overlong pair.
  for (const Case& c : {Case{"abc", "abc", true},
                        Case{"\xC3\xA9", "\xC3\xA9", true},
                        Case{"a\xFF" "b", "a\xEF\xBF\xBD" "b", false},
                        Case{"\xE2\x82", "\xEF\xBF\xBD", false},           // cut short
                        Case{"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", false},  // surrogate
                        Case{"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", false},  // overlong
                        Case{"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", true}}) {
    EXPECT_EQ(lossy_utf8(c.in), c.out) << quote(c.in);
    EXPECT_EQ(is_valid_utf8(c.in), c.valid) << quote(c.in);
  }
}

// Full mapping can make the output longer than the input. Ill-formed bytes are replaced as
// lossy_utf8 does, so "A\xFF" lowers the A and replaces the stray byte.
TEST(LowerCase, FullMappingAndIllFormedInput) {
  EXPECT_EQ(lower_case("HeLLo"), "hello");
  EXPECT_EQ(lower_case("ÉCOLE"), "école");
  // Full mapping: U+0130 (capital I with dot) becomes two characters.
  EXPECT_EQ(lower_case("\xC4\xB0"), "i\xCC\x87");
  EXPECT_EQ(lower_case("A\xFF"), "a\xEF\xBF\xBD");
}

TEST(OsError, PlainAndDetailedForms) {
  std::error_code error(ENOENT, std::generic_category());
  // The plain form appends the code as "(os error N)". The debug form lists the code, kind and
  // message, so tests can search it for "kind: X,".
  EXPECT_EQ(os_error_text(error), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_debug(error),
            "Os { code: 2, kind: NotFound, message: \"No such file or directory\" }");
}

TEST(OsError, KindOfEachCategorysCodes) {
  // The C runtime's errno values are generic on every system; on Windows the
  // system category holds Windows' codes, whose numbers mean other things.
  struct Case {
    std::error_code error;
    std::string kind;
  };
  // The kind depends on the category as well as the value. On Windows, system code 20 is
  // Uncategorized even though errno 20 means not a directory. A code from a non-OS category such
  // as io_errc maps to Other.
  const Case cases[] = {
      {{ENOENT, std::generic_category()}, "NotFound"},
      {{ENOTDIR, std::generic_category()}, "NotADirectory"},
      {{EISDIR, std::generic_category()}, "IsADirectory"},
      {{EACCES, std::generic_category()}, "PermissionDenied"},
      {{ENOTEMPTY, std::generic_category()}, "DirectoryNotEmpty"},
#ifdef _WIN32
      {{2, std::system_category()}, "NotFound"},            // ERROR_FILE_NOT_FOUND
      {{3, std::system_category()}, "NotFound"},            // ERROR_PATH_NOT_FOUND
      {{5, std::system_category()}, "PermissionDenied"},    // ERROR_ACCESS_DENIED
      {{32, std::system_category()}, "ResourceBusy"},       // ERROR_SHARING_VIOLATION
      {{183, std::system_category()}, "AlreadyExists"},     // ERROR_ALREADY_EXISTS
      {{267, std::system_category()}, "NotADirectory"},     // ERROR_DIRECTORY
      {{20, std::system_category()}, "Uncategorized"},      // ERROR_BAD_UNIT, not ENOTDIR
#else
      {{ENOTDIR, std::system_category()}, "NotADirectory"},
#endif
      {std::make_error_code(std::io_errc::stream), "Other"},
  };
  for (const Case& c : cases) {
    const std::string debug = os_error_debug(c.error);
    EXPECT_NE(debug.find("kind: " + c.kind + ","), std::string::npos)
        << c.error.category().name() << " " << c.error.value() << ": " << debug;
  }
}

// plain() is only the outermost message. causes() lists the wrapped messages beneath it.
// detailed() adds a numbered "Caused by:" list and a location naming this test file.
TEST(ReportTest, PlainIsOutermostDetailedHasCausesAndLocation) {
  Report inner("disk on fire");
  Report outer = inner.wrap("Could not save");
  EXPECT_EQ(outer.plain(), "Could not save");
  EXPECT_EQ(outer.causes(), std::vector<std::string>{"disk on fire"});
  const std::string detailed = outer.detailed();
  EXPECT_NE(detailed.find("Could not save"), std::string::npos);
  EXPECT_NE(detailed.find("Caused by:\n    0: disk on fire"), std::string::npos);
  EXPECT_NE(detailed.find("text_test.cpp:"), std::string::npos);
}

}  // namespace
}  // namespace kelpo
