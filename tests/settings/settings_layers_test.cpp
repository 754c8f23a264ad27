// The pieces of load_settings alone: the merge, the environment source,
// parsing and finding the optional files.
#include "settings/settings_layers.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace kelpo {
namespace {

// Records a non-fatal failure when the text does not parse and returns an empty table, so the
// cases loop still runs to its end and also reports the mismatch that follows.
toml::table parse(std::string_view text) {
  auto table = parse_settings_text(text, "test");
  EXPECT_TRUE(table.has_value()) << table.error().detailed();
  return table ? std::move(*table) : toml::table{};
}

// Only used to print a table in failure messages, so a mismatch shows the actual merged or built
// result as TOML.
std::string toml_text(const toml::table& table) {
  std::ostringstream out;
  out << table;
  return out.str();
}

// Each case parses base and overlay, merges the overlay into the base, and compares the result
// with the parsed merged text. The comparison is between parsed tables, so spacing such as "[ 3 ]"
// against "[3]" does not matter. For example, base [t] a=1 b=2 with overlay [t] b=3 c=4 keeps a,
// takes b=3 from the overlay and adds c.
TEST(MergeSettingsTables, TablesMergeKeyByKeyAndOtherValuesReplaceWhole) {
  struct Case {
    std::string name, base, overlay, merged;
  };
  const std::vector<Case> cases = {
      {"a key of a nested table", "[t]\na = 1\nb = 2\n", "[t]\nb = 3\nc = 4\n",
       "[t]\na = 1\nb = 3\nc = 4\n"},
      {"tables two levels deep", "[t.u]\na = 1\nb = 2\n", "[t.u]\nb = 3\n",
       "[t.u]\na = 1\nb = 3\n"},
      {"a list replaces a list", "l = [1, 2]\n", "l = [3]\n", "l = [ 3 ]\n"},
      {"an empty list replaces a list", "l = [1, 2]\n", "l = []\n", "l = []\n"},
      {"a value replaces a table", "[t]\na = 1\n", "t = 5\n", "t = 5\n"},
      {"a table replaces a value", "t = 5\n", "[t]\na = 1\n", "[t]\na = 1\n"},
      {"a list replaces a table", "[t]\na = 1\n", "t = [1]\n", "t = [ 1 ]\n"},
      {"keys of the base stay", "a = 1\n", "b = 2\n", "a = 1\nb = 2\n"},
      {"an empty overlay changes nothing", "a = 1\n", "", "a = 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    toml::table base = parse(c.base);
    merge_settings_tables(base, parse(c.overlay));
    EXPECT_EQ(base, parse(c.merged)) << toml_text(base);
  }
}

TEST(MergeSettingsTables, MergedNodesKeepWhereTheyCameFrom) {
  auto base = parse_settings_text("[steam]\nstop_steam = false\n", "base");
  auto overlay = parse_settings_text("\n\n[steam]\nstop_steam = 1\n", "overlay");
  ASSERT_TRUE(base && overlay);
  merge_settings_tables(*base, std::move(*overlay));
  const toml::node* node = base->at_path("steam.stop_steam").node();
  ASSERT_NE(node, nullptr);
  ASSERT_TRUE(node->source().path);
  EXPECT_EQ(*node->source().path, "overlay");
  EXPECT_EQ(node->source().begin.line, 4u);
}

// Only names that start with "kelpo-" in any case count. The rest is lowered and split on '-' into
// a key path. Values always stay texts. For one key, "KELPO-DEBUG" sorts before "kelpo-debug"
// because 'K' < 'k', so the lowercase name is applied last and wins. A longer path under the same
// step turns the shorter name's text into a table.
TEST(EnvironmentSettingsTable, NamesBecomeKeyPaths) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> vars;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a top-level key", {{"kelpo-debug", "true"}}, "debug = 'true'\n"},
      {"any case, lowered", {{"KELPO-Steam-STOP_STEAM", "x"}}, "[steam]\nstop_steam = 'x'\n"},
      {"an underscore after the prefix", {{"kelpo_debug", "true"}}, ""},
      {"another prefix", {{"kelpox-debug", "true"}, {"APPDATA", "C:\\"}}, ""},
      {"an empty step", {{"kelpo-a--b", "1"}, {"kelpo-", "1"}, {"kelpo-a-", "1"}}, ""},
      {"values are never split into lists",
       {{"kelpo-blacklisted_games", "1,2"}},
       "blacklisted_games = '1,2'\n"},
      {"an empty value is an empty text",
       {{"kelpo-steamgrid_db-auth_key", ""}},
       "[steamgrid_db]\nauth_key = ''\n"},
      {"two variables of one table",
       {{"kelpo-steam-b", "2"}, {"kelpo-steam-a", "1"}},
       "[steam]\na = '1'\nb = '2'\n"},
      {"of two names for one key the later in name order wins",
       {{"kelpo-debug", "lower"}, {"KELPO-DEBUG", "upper"}},
       "debug = 'lower'\n"},
      {"a deeper key makes the text a table",
       {{"kelpo-steam", "x"}, {"kelpo-steam-a", "1"}},
       "[steam]\na = '1'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The call is made a second time only to print the built table when the comparison fails.
    EXPECT_EQ(environment_settings_table(c.vars), parse(c.expected))
        << toml_text(environment_settings_table(c.vars));
  }
}

TEST(ParseSettingsText, DropsTheByteOrderMarkAndReplacesInvalidUtf8) {
  // The text starts with the UTF-8 byte-order mark and holds the byte C0, which never occurs in
  // valid UTF-8. The expected value has that byte replaced by EF BF BD, the UTF-8 form of U+FFFD.
  auto table = parse_settings_text("\xEF\xBB\xBFkey = \"a\xC0z\"\n", "test");
  ASSERT_TRUE(table) << table.error().detailed();
  EXPECT_EQ((*table)["key"].value<std::string>(), "a\xEF\xBF\xBDz");
}

TEST(ParseSettingsText, ReportNamesTheSourceButNoSourceText) {
  // A bare word as a value is not valid TOML. The report must quote the source name exactly as it
  // was passed, including its quotes, and give the line, but it must not contain any of the
  // value's text.
  auto table = parse_settings_text("a = 1\nkey = hunter2\n", "\"/x/config.toml\"");
  ASSERT_FALSE(table);
  const std::string report = table.error().detailed();
  EXPECT_NE(report.find("Could not parse \"/x/config.toml\" as TOML"), std::string::npos) << report;
  EXPECT_NE(report.find("line 2"), std::string::npos) << report;
  EXPECT_EQ(report.find("hunter"), std::string::npos) << report;
}

// An exact name counts only if it has the .toml extension. If nothing exists under that exact
// name, ".toml" is appended. "c" exists without an extension, so the result is nullopt even though
// c.toml also exists. Other extensions, folders and missing names also give nullopt.
TEST(FindOptionalSettingsFile, ExactNameThenTomlExtension) {
  testing::TempDir dir;
  testing::write_file(dir / "a.toml", "");
  testing::write_file(dir / "b.toml", "");
  testing::write_file(dir / "c", "");
  testing::write_file(dir / "c.toml", "");
  testing::write_file(dir / "d.json", "");
  std::filesystem::create_directories(dir / "e.toml");
  EXPECT_EQ(find_optional_settings_file(dir / "a.toml"), dir / "a.toml");
  EXPECT_EQ(find_optional_settings_file(dir / "b"), dir / "b.toml");
  EXPECT_EQ(find_optional_settings_file(dir / "c"), std::nullopt);  // exact name, no format
  EXPECT_EQ(find_optional_settings_file(dir / "d.json"), std::nullopt);
  EXPECT_EQ(find_optional_settings_file(dir / "e.toml"), std::nullopt);  // a folder
  EXPECT_EQ(find_optional_settings_file(dir / "missing"), std::nullopt);
}

}  // namespace
}  // namespace kelpo
