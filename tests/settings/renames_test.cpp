// renames.json: loading (with damaged files), writing, round trip.
#include "settings/renames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "settings/config_paths.h"
#include "settings_fixture.h"

namespace kelpo {
namespace {

using testing::read_file;
using testing::SettingsWorld;
using testing::write_file;
namespace fs = std::filesystem;

// backup() is the copy load_renames keeps of a file it could not fully use.
class Renames : public SettingsWorld {
 protected:
  fs::path file() const { return config_folder() / "renames.json"; }
  fs::path backup() const { return config_folder() / "renames.json.bak"; }

  // load_renames with what it printed on standard error.
  std::pair<RenameMap, std::string> load() {
    ::testing::internal::CaptureStderr();
    RenameMap map = load_renames();
    return {std::move(map), ::testing::internal::GetCapturedStderr()};
  }
};

// Counts line breaks, so a one-line report ending in a break counts 1.
size_t printed_lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

TEST_F(Renames, MissingFileIsAnEmptyMapWithoutAWord) {
  auto [map, printed] = load();
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(printed, "");
  // A missing file is not a damaged one, so no copy is made.
  EXPECT_FALSE(fs::exists(backup()));
}

TEST_F(Renames, GoodFilesLoadSilently) {
  struct Case {
    std::string name, text;
    RenameMap expected;
  };
  // Names are read as numbers, so "007" gives 7 and "+8" gives 8, while a repeated name keeps its
  // last value; none of these cases count as damage.
  const std::vector<Case> cases = {
      {"two members", R"({"12":"A","4294967295":"Max"})", {{12, "A"}, {4294967295u, "Max"}}},
      {"a name twice: the later wins", R"({"12":"A","12":"B"})", {{12, "B"}}},
      {"blanks and a byte-order mark around", "\xEF\xBB\xBF \n{ \"7\" : \"x\" }\n", {{7, "x"}}},
      {"an empty object", "{}", {}},
      {"escapes and Unicode in names", R"({"5":"a\"b\\c \u00e9"})", {{5, "a\"b\\c \xC3\xA9"}}},
      {"leading zeros and a plus read as the number",
       R"({"007":"x","+8":"y"})",
       {{7, "x"}, {8, "y"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(file(), c.text);
    auto [map, printed] = load();
    EXPECT_EQ(map, c.expected);
    EXPECT_EQ(printed, "");
    // Only a damaged file gets a copy, so none of these good files may leave one.
    EXPECT_FALSE(fs::exists(backup()));
  }
}

// A bad member no longer drops every rename: the good ones stay, one line
// names the file and the fault, and the file is kept as renames.json.bak
// before the next rename rewrites it without the bad members.
TEST_F(Renames, BadMembersAreSkippedWithOneLineAndACopy) {
  struct Case {
    std::string name, text;
    RenameMap expected;
    std::string fault;
  };
  // Bad members may come before, between or after good ones, and only the good ones load; " 12"
  // with a leading blank is refused though "+8" loads, and 4294967296 is one past the 32-bit
  // range.
  const std::vector<Case> cases = {
      {"a negative id",
       R"({"12":"A","-1":"B","13":"C"})",
       {{12, "A"}, {13, "C"}},
       "\"-1\" is not an app id"},
      {"a name that is no number", R"({"x":"B","12":"A"})", {{12, "A"}}, "\"x\" is not an app id"},
      {"an id above 32 bits", R"({"4294967296":"B","12":"A"})", {{12, "A"}}, "\"4294967296\""},
      {"blanks in the name", R"({" 12":"B","13":"A"})", {{13, "A"}}, "\" 12\""},
      {"a value that is not a text", R"({"12":"A","13":5,"14":null})", {{12, "A"}}, "not a text"},
      {"all members bad", R"({"x":"A"})", {}, "\"x\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared first so each case's copy is checked fresh and not left over from the case before.
    fs::remove(backup());
    write_file(file(), c.text);
    auto [map, printed] = load();
    EXPECT_EQ(map, c.expected);
    // Even with two bad members, as in the "not a text" case, the report is a single line.
    EXPECT_EQ(printed_lines(printed), 1u) << printed;
    EXPECT_NE(printed.find("renames.json"), std::string::npos) << printed;
    EXPECT_NE(printed.find(c.fault), std::string::npos) << printed;
    EXPECT_NE(printed.find("renames.json.bak"), std::string::npos) << printed;
    ASSERT_TRUE(fs::exists(backup()));
    // The copy holds the file byte for byte, bad members included, since the next write leaves
    // them out.
    EXPECT_EQ(read_file(backup()), c.text);
  }
}

TEST_F(Renames, AFileThatDoesNotParseIsKeptAsBak) {
  struct Case {
    std::string name, text, fault;
  };
  // Here the whole file is unusable, so nothing loads, unlike the per-member faults above.
  const std::vector<Case> cases = {
      {"cut off", R"({"12":"A","13":)", "not valid JSON"},
      {"something after the object", R"({"12":"A"} x)", "not valid JSON"},
      {"two objects", R"({"12":"A"}{})", "not valid JSON"},
      {"not UTF-8", "{\"12\":\"A\xFF\"}", "not valid JSON"},
      {"a list instead of an object", R"(["A"])", "a list where an object was expected"},
      {"empty", "", "not valid JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(backup());
    write_file(file(), c.text);
    auto [map, printed] = load();
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(printed_lines(printed), 1u) << printed;
    EXPECT_NE(printed.find("renames.json"), std::string::npos) << printed;
    EXPECT_NE(printed.find(c.fault), std::string::npos) << printed;
    ASSERT_TRUE(fs::exists(backup()));
    EXPECT_EQ(read_file(backup()), c.text);

    // The next confirmed rename rewrites the file; the copy stays.
    ASSERT_TRUE(write_renames({{1, "New"}}));
    EXPECT_EQ(read_file(file()), R"({"1":"New"})");
    EXPECT_EQ(read_file(backup()), c.text);
  }
}

TEST_F(Renames, AFileThatCannotBeReadIsReportedInOneLine) {
  // Reading fails on the folder; the load still gives an empty map and one line naming the file.
  fs::create_directories(file());  // a folder where the file should be
  auto [map, printed] = load();
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(printed_lines(printed), 1u) << printed;
  EXPECT_NE(printed.find("renames.json"), std::string::npos) << printed;
}

TEST_F(Renames, WriteThenLoadRoundTripsWithoutBlanks) {
  // The ids 7, 12 and 4294967295, the largest 32-bit value, show the order in which members are
  // written.
  const RenameMap renames = {{12, "A b"}, {7, "q\"uote"}, {4294967295u, "\xC3\xA9"}};
  ASSERT_TRUE(write_renames(renames));  // creates the configuration folder
  // Members are ordered by the text of the id, not its value: "12" < "4294967295" < "7"; the é is
  // written as raw UTF-8, not as an escape.
  EXPECT_EQ(read_file(file()), R"({"12":"A b","4294967295":"é","7":"q\"uote"})");
  auto [map, printed] = load();
  EXPECT_EQ(map, renames);
  EXPECT_EQ(printed, "");
}

TEST_F(Renames, AFailedWriteReportsThePath) {
  // A file at appdata_ keeps the kelpo folder from being created, so the message is expected to
  // name that folder.
  write_file(appdata_, "a file where the folder should be");
  auto written = write_renames({{1, "x"}});
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().message().find("kelpo"), std::string::npos);
}

TEST(RenamesJsonText, InvalidUtf8BecomesTheReplacementCharacter) {
  // The byte FF is replaced by the three bytes EF BF BD of U+FFFD, and an empty map gives "{}".
  EXPECT_EQ(renames_json_text({{1, "a\xFFz"}}), "{\"1\":\"a\xEF\xBF\xBDz\"}");
  EXPECT_EQ(renames_json_text({}), "{}");
}

}  // namespace
}  // namespace kelpo
