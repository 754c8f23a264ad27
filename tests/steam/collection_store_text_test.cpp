/*
 * Checks the text codec for values in Steam's browser store. decode_storage_text reads a leading
 * 0x01 as Latin-1 and a leading 0x00 as UTF-16 little-endian, takes a value with neither mark
 * whole as UTF-8, and reports which encoding it found. encode_storage_text uses that encoding as a
 * hint: it keeps UTF-16 when the text was UTF-16, and otherwise picks Latin-1 only when every
 * character fits. Each encoded case is decoded again to prove the round trip.
 */
#include "steam/collection_store_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kelpo {
namespace {

using namespace std::string_literals;

// Writes each UTF-16 code unit low byte first, so u"a" gives 0x61 0x00. An astral character comes
// through as its two surrogate units, four bytes in all.
std::string utf16_bytes(std::u16string_view text) {
  std::string out;
  for (char16_t unit : text) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  }
  return out;
}

TEST(StorageText, DecodesByItsEncodingByte) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::string> text;  // nullopt: fails
    StorageEncoding encoding = StorageEncoding::Latin1;
  };
  // After the marker byte, UTF-16 input must have an even byte count and properly paired
  // surrogates, and unmarked input must be valid UTF-8. The lone-surrogate cases put 0xD83D (high)
  // at the very end and 0xDE00 (low) before an ordinary unit.
  const std::vector<Case> cases = {
      {"latin-1 ascii", "\x01[1]"s, "[1]", StorageEncoding::Latin1},
      {"latin-1 e-acute is one byte", "\x01" "Caf\xE9"s, "Caf\u00E9", StorageEncoding::Latin1},
      {"latin-1 top byte", "\x01\xFF"s, "\u00FF", StorageEncoding::Latin1},
      {"latin-1 empty", "\x01"s, "", StorageEncoding::Latin1},
      {"utf-16 ascii", "\x00"s + utf16_bytes(u"[1]"), "[1]", StorageEncoding::Utf16Le},
      {"utf-16 cjk", "\x00"s + utf16_bytes(u"日本"), "日本", StorageEncoding::Utf16Le},
      {"utf-16 surrogate pair", "\x00"s + utf16_bytes(u"a😀b"), "a😀b", StorageEncoding::Utf16Le},
      {"utf-16 odd length", "\x00" "a\x00" "b"s, std::nullopt},
      {"utf-16 lone high surrogate", "\x00"s + utf16_bytes(u"a") + "\x3D\xD8"s, std::nullopt},
      {"utf-16 lone low surrogate", "\x00"s + utf16_bytes(u"a") + "\x00\xDE"s + utf16_bytes(u"b"), std::nullopt},
      {"unmarked utf-8", "[\"é\"]", "[\"é\"]", StorageEncoding::Unmarked},
      {"unmarked empty", "", "", StorageEncoding::Unmarked},
      {"unmarked invalid utf-8", "[\xE9]"s, std::nullopt},
  };
  for (const Case& c : cases) {
    auto decoded = decode_storage_text(c.bytes);
    if (!c.text) {
      EXPECT_FALSE(decoded) << c.name;
      continue;
    }
    ASSERT_TRUE(decoded) << c.name << ": " << decoded.error().message();
    EXPECT_EQ(decoded->text, *c.text) << c.name;
    EXPECT_EQ(decoded->encoding, c.encoding) << c.name;
  }
}

TEST(StorageText, EncodesInTheEncodingItHadWhenEveryCharacterFits) {
  struct Case {
    const char* name;
    std::string text;
    StorageEncoding had;
    std::string bytes;
  };
  // A Latin-1 or unmarked hint gives Latin-1 only while every character is at most U+00FF. The
  // euro sign U+20AC and the astral emoji force UTF-16, while a Utf16Le hint keeps UTF-16 even for
  // plain ASCII.
  const std::vector<Case> cases = {
      {"latin-1 stays latin-1", "Caf\u00E9", StorageEncoding::Latin1, "\x01" "Caf\xE9"s},
      {"latin-1 with euro sign becomes utf-16", "5\u20AC", StorageEncoding::Latin1, "\x00"s + utf16_bytes(u"5€")},
      {"utf-16 stays utf-16 even for ascii", "[1]", StorageEncoding::Utf16Le, "\x00"s + utf16_bytes(u"[1]")},
      {"unmarked ascii gets the latin-1 mark", "[1]", StorageEncoding::Unmarked, "\x01[1]"s},
      {"unmarked cjk becomes utf-16", "日本", StorageEncoding::Unmarked, "\x00"s + utf16_bytes(u"日本")},
      {"astral character as surrogate pair", "😀", StorageEncoding::Latin1, "\x00"s + utf16_bytes(u"😀")},
      {"empty latin-1", "", StorageEncoding::Latin1, "\x01"s},
  };
  for (const Case& c : cases) {
    const std::string bytes = encode_storage_text(c.text, c.had);
    EXPECT_EQ(bytes, c.bytes) << c.name;
    auto back = decode_storage_text(bytes);
    ASSERT_TRUE(back) << c.name;
    EXPECT_EQ(back->text, c.text) << c.name;
  }
}

// The limit is by code point, not by byte: U+00FF and U+00E9 take two UTF-8 bytes each yet fit,
// while U+0100 does not.
TEST(StorageText, FitsLatin1UpToU00FF) {
  EXPECT_TRUE(fits_latin1("plain ascii"));
  EXPECT_TRUE(fits_latin1("\u00FF\u00E9"));
  EXPECT_FALSE(fits_latin1("\u0100"));
  EXPECT_FALSE(fits_latin1("日本"));
}

}  // namespace
}  // namespace kelpo
