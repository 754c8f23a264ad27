// load_settings: the five layers, their precedence, and the rules of each.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "settings/settings.h"
#include "settings_fixture.h"

namespace kelpo {
namespace {

using testing::SettingsWorld;
using testing::write_file;

// One world for one load. Every nullopt or empty member leaves that source out, and expect
// describes how the loaded record differs from a default Settings.
struct LayerCase {
  std::string name;
  // nullopt means no file is written at all, which is not the same as an empty file.
  std::optional<std::string> config_toml;  // APPDATA/kelpo/config.toml
  std::optional<std::string> run_mode;     // RUN_MODE (nullopt: unset)
  // Files relative to the working directory (mode files, local.toml).
  std::vector<std::pair<std::string, std::string>> files;
  // Variables set for this case only, on top of the fixture's cleared kelpo-... names and its
  // APPDATA.
  std::vector<std::pair<std::string, std::string>> env;
  // Turns the defaults into the expected record.
  std::function<void(Settings&)> expect;
};

// Held as a std::string so the cases can build texts around it with +.
const std::string kPlaceholder(AUTH_KEY_PLACEHOLDER);

// Columns: name, config.toml, RUN_MODE, files in the working directory,
// environment variables, the change from the defaults that is expected.
std::vector<LayerCase> layer_cases() {
  // The precedence these cases pin down is: defaults, then config.toml, then config/<RUN_MODE or
  // development>.toml, then local.toml, then the environment. A later source overrides an earlier
  // one key by key, while lists and plain values are replaced whole.
  return {
      {"no source at all gives the defaults", {}, {}, {}, {}, [](Settings&) {}},

      // A switch through all five layers: each later layer wins.
      {"bool: config.toml over the default",
       "debug = true\n",
       {},
       {},
       {},
       [](Settings& s) { s.debug = true; }},
      {"bool: mode file over config.toml",
       "debug = true\n",
       {},
       {{"config/development.toml", "debug = false\n"}},
       {},
       [](Settings&) {}},
      {"bool: local.toml over the mode file",
       "debug = false\n",
       {},
       {{"config/development.toml", "debug = false\n"}, {"local.toml", "debug = true\n"}},
       {},
       [](Settings& s) { s.debug = true; }},
      {"bool: environment over local.toml",
       "debug = true\n",
       {},
       {{"config/development.toml", "debug = true\n"}, {"local.toml", "debug = true\n"}},
       {{"kelpo-debug", "false"}},
       [](Settings&) {}},
      {"bool: environment true over config.toml false",
       "debug = false\n",
       {},
       {},
       {{"kelpo-debug", "true"}},
       [](Settings& s) { s.debug = true; }},

      // Lists are replaced whole, never joined.
      {"list: config.toml replaces the default list",
       "[steamgrid_db]\nbanned_images = [\"1-Hero\"]\n",
       {},
       {},
       {},
       [](Settings& s) { s.steamgrid_db.banned_images = {"1-Hero"}; }},
      {"list: a later layer replaces the list again",
       "blacklisted_games = [1, 2, 3]\n[steamgrid_db]\nbanned_images = [\"1-Hero\"]\n",
       {},
       {{"config/development.toml", "blacklisted_games = [4]\n"},
        {"local.toml", "[steamgrid_db]\nbanned_images = [\"2-Wide Grid\", \"3-Icon\"]\n"}},
       {},
       [](Settings& s) {
         // The mode file's [4] replaces config.toml's [1, 2, 3], and local.toml's two images
         // replace config.toml's one; neither list is joined with the one before.
         s.blacklisted_games = {4};
         s.steamgrid_db.banned_images = {"2-Wide Grid", "3-Icon"};
       }},
      {"list: app ids up to 4294967295",
       "blacklisted_games = [0, 4294967295]\n",
       {},
       {},
       {},
       [](Settings& s) {
         // 4294967295 is the largest 32-bit unsigned value. One above it fails, as the failure
         // cases show.
         s.blacklisted_games = {0, 4294967295u};
       }},

      // Tables merge key by key across every layer.
      {"nested table: each layer sets one key of [steam]",
       "[steam]\nstop_steam = true\n",
       {},
       {{"config/development.toml", "[steam]\nstart_steam = true\n"},
        {"local.toml", "[steam]\ncreate_collections = true\n"}},
       {{"kelpo-steam-optimize_for_big_picture", "true"}},
       [](Settings& s) {
         // Each of the four sources sets a different key of [steam], and all four survive because
         // tables merge key by key.
         s.steam.stop_steam = true;
         s.steam.start_steam = true;
         s.steam.create_collections = true;
         s.steam.optimize_for_big_picture = true;
       }},
      {"nested table: an inline table merges like a header table",
       "steam = { stop_steam = true }\n",
       {},
       {},
       {},
       [](Settings& s) { s.steam.stop_steam = true; }},
      {"nested table: positional form gives every field in declared order",
       "steam = [\"D:/Steam\", true, false, true, false]\n",
       {},
       {},
       {},
       [](Settings& s) {
         // The five values map to location, create_collections, optimize_for_big_picture,
         // stop_steam and start_steam in that order. So the first true sets create_collections and
         // the second true sets stop_steam.
         s.steam.location = "D:/Steam";
         s.steam.create_collections = true;
         s.steam.stop_steam = true;
       }},

      // Optional strings.
      {"optional string: absent everywhere stays absent",
       "[steam]\nstop_steam = false\n",
       {},
       {},
       {},
       [](Settings&) {}},
      {"optional string: config.toml sets it",
       "[steamgrid_db]\nauth_key = \"abc\"\n",
       {},
       {},
       {},
       [](Settings& s) { s.steamgrid_db.auth_key = "abc"; }},
      {"optional string: the mode file sets steam.location",
       std::nullopt,
       {},
       {{"config/development.toml", "[steam]\nlocation = 'E:\\Steam'\n"}},
       {},
       [](Settings& s) { s.steam.location = "E:\\Steam"; }},
      {"optional string: the environment overrides config.toml",
       "[steamgrid_db]\nauth_key = \"abc\"\n",
       {},
       {},
       {{"kelpo-steamgrid_db-auth_key", "xyz"}},
       [](Settings& s) { s.steamgrid_db.auth_key = "xyz"; }},
      {"optional string: an empty variable is an empty key, not an absent one",
       std::nullopt,
       {},
       {},
       {{"kelpo-steamgrid_db-auth_key", ""}},
       [](Settings& s) { s.steamgrid_db.auth_key = ""; }},

      // The placeholder rule.
      {"placeholder: exactly the placeholder is no key",
       "[steamgrid_db]\nauth_key = \"" + kPlaceholder + "\"\n",
       {},
       {},
       {},
       [](Settings&) {}},
      {"placeholder: config.toml without auth_key lets the default's placeholder through",
       "[steamgrid_db]\nenabled = false\n",
       {},
       {},
       {},
       [](Settings& s) { s.steamgrid_db.enabled = false; }},
      {"placeholder: from the environment is no key either",
       std::nullopt,
       {},
       {},
       {{"kelpo-steamgrid_db-auth_key", kPlaceholder}},
       [](Settings&) {}},
      {"placeholder: a blank after it makes a 51-byte key",
       "[steamgrid_db]\nauth_key = \"" + kPlaceholder + " \"\n",
       {},
       {},
       {},
       [](Settings& s) { s.steamgrid_db.auth_key = kPlaceholder + " "; }},
      {"placeholder: a blank before it makes a key",
       "[steamgrid_db]\nauth_key = \" " + kPlaceholder + "\"\n",
       {},
       {},
       {},
       [](Settings& s) { s.steamgrid_db.auth_key = " " + kPlaceholder; }},
      {"placeholder: another case makes a key",
       "[steamgrid_db]\nauth_key = \"write your authentication key between these quotes\"\n",
       {},
       {},
       {},
       [](Settings& s) {
         // This differs from the placeholder only in its first letter's case. The comparison is
         // exact, so the text is kept as a key.
         s.steamgrid_db.auth_key = "write your authentication key between these quotes";
       }},

      // RUN_MODE picks the mode file.
      {"RUN_MODE unset reads config/development",
       std::nullopt,
       std::nullopt,
       {{"config/development.toml", "debug = true\n"},
        {"config/production.toml", "[steam]\nstop_steam = true\n"}},
       {},
       [](Settings& s) { s.debug = true; }},
      {"RUN_MODE=production reads config/production only",
       std::nullopt,
       "production",
       {{"config/development.toml", "debug = true\n"},
        {"config/production.toml", "[steam]\nstop_steam = true\n"}},
       {},
       [](Settings& s) { s.steam.stop_steam = true; }},
      {"RUN_MODE not valid UTF-8 counts as unset",
       std::nullopt,
       "prod\xFFuction",
       {{"config/development.toml", "debug = true\n"}},
       {},
       [](Settings& s) { s.debug = true; }},
      {"a mode file of exactly the mode's name has no format and is skipped",
       std::nullopt,
       "production",
       {{"config/production", "debug = true\n"},
        {"config/production.toml", "[steam]\nstop_steam = true\n"}},
       {},
       [](Settings&) {}},
      {"a mode file named with its extension is read as TOML",
       std::nullopt,
       "staging.toml",
       {{"config/staging.toml", "debug = true\n"}},
       {},
       [](Settings& s) { s.debug = true; }},

      // Names of environment variables.
      {"env: the name is matched without regard to case",
       std::nullopt,
       {},
       {},
       {{"KELPO-STEAM-STOP_STEAM", "true"}, {"Kelpo-Debug", "TRUE"}},
       [](Settings& s) {
         // Both the variable name and the switch text "TRUE" are matched without regard to case.
         s.steam.stop_steam = true;
         s.debug = true;
       }},
      {"env: an underscore after the prefix takes no part",
       std::nullopt,
       {},
       {},
       {{"kelpo_debug", "true"}, {"KELPO_STEAM_STOP_STEAM", "true"}},
       [](Settings&) {}},
      {"env: an empty step names no setting",
       std::nullopt,
       {},
       {},
       {{"kelpo-steam--stop_steam", "true"}, {"kelpo--debug", "true"}},
       [](Settings&) {}},
      {"env: unknown names are ignored",
       std::nullopt,
       {},
       {},
       {{"kelpo-nothing", "1"}, {"kelpo-steam-nothing", "1"}, {"kelpodebug", "true"}},
       [](Settings&) {}},
      {"env: a value that is not valid UTF-8 counts as unset",
       std::nullopt,
       {},
       {},
       {{"kelpo-steamgrid_db-auth_key", "ab\xFF"}},
       [](Settings&) {}},
      {"env: switches from other texts",
       std::nullopt,
       {},
       {},
       {{"kelpo-steam-stop_steam", "yes"},
        {"kelpo-steam-start_steam", "1"},
        {"kelpo-steamgrid_db-enabled", "off"}},
       [](Settings& s) {
         // "yes" and "1" are read as true and "off" as false. A text that is no switch fails the
         // load, as the failure cases show.
         s.steam.stop_steam = true;
         s.steam.start_steam = true;
         s.steamgrid_db.enabled = false;
       }},
      {"env: a number from a text",
       std::nullopt,
       {},
       {},
       {{"kelpo-config_version", "1"}},
       [](Settings& s) { s.config_version = 1; }},

      // Bytes of the files.
      {"BOM: config.toml with a byte-order mark loads as without it",
       "\xEF\xBB\xBF[steam]\nstop_steam = true\n",
       {},
       {},
       {},
       [](Settings& s) { s.steam.stop_steam = true; }},
      {"BOM: local.toml with a byte-order mark",
       std::nullopt,
       {},
       {{"local.toml",
         "\xEF\xBB\xBF"
         "debug = true\n"}},
       {},
       [](Settings& s) { s.debug = true; }},
      {"invalid UTF-8 in a string becomes U+FFFD",
       "[steam]\nlocation = \"C:\\\\St\xFF"
       "eam\"\n",
       {},
       {},
       {},
       [](Settings& s) {
         // In the TOML text, "\\\\" in this source is an escaped single backslash. The invalid
         // byte FF becomes EF BF BD (U+FFFD) between "St" and "eam".
         s.steam.location =
             "C:\\St\xEF\xBF\xBD"
             "eam";
       }},
      {"CR LF line ends",
       "debug = true\r\n[steam]\r\nstop_steam = true\r\n",
       {},
       {},
       {},
       [](Settings& s) {
         // Both keys are read even with CR before each LF.
         s.debug = true;
         s.steam.stop_steam = true;
       }},

      // What passes through untouched.
      {"platform sections do not disturb the load",
       "config_version = 1\n[steam]\nstop_steam = true\n\n[epic_games]\nenabled = true\n"
       "safe_launch = []\n\n[gog]\nenabled = false\nlocation = \"C:\\\\GOG\"\n",
       {},
       {},
       {},
       [](Settings& s) {
         // The [epic_games] and [gog] sections have no fields in Settings. Only config_version and
         // stop_steam change, and the load does not fail.
         s.config_version = 1;
         s.steam.stop_steam = true;
       }},
      {"keys are matched with their case",
       "DEBUG = true\n[steam]\nStop_Steam = true\n",
       {},
       {},
       {},
       [](Settings&) {}},
  };
}

// The fixture clears every kelpo-... variable around the whole test. The test itself builds a
// fresh folder, working directory and environment for each case.
class LoadSettingsLayers : public SettingsWorld {};

// Each case gets its own temporary folder so that files from one case cannot reach the next. cwd
// is declared after temp, so it is destroyed first and the working directory is restored before
// the folder goes.
TEST_F(LoadSettingsLayers, TableOfLayers) {
  for (const LayerCase& c : layer_cases()) {
    SCOPED_TRACE(c.name);
    testing::TempDir temp;
    const auto appdata = temp / "appdata";
    std::filesystem::create_directories(temp / "work");
    testing::ScopedCwd cwd(temp / "work");
    // The scoped variables are popped back to front at the end of each case, so a name set twice
    // returns to its value before the case.
    std::vector<std::unique_ptr<testing::ScopedEnv>> env;
    env.push_back(std::make_unique<testing::ScopedEnv>("APPDATA", appdata.string()));
    // RUN_MODE is always pushed, so a nullopt case explicitly unsets it rather than inheriting a
    // value.
    env.push_back(std::make_unique<testing::ScopedEnv>("RUN_MODE", c.run_mode));
    for (const auto& [name, value] : c.env) {
      env.push_back(std::make_unique<testing::ScopedEnv>(name, value));
    }
    // config.toml goes under APPDATA/kelpo and is written only when the case gives one.
    if (c.config_toml) write_file(appdata / "kelpo" / "config.toml", *c.config_toml);
    for (const auto& [name, text] : c.files) write_file(temp / "work" / name, text);

    // The expectation starts from a default-constructed record. A case with an empty expect
    // therefore demands the defaults exactly.
    Settings expected;
    c.expect(expected);
    auto loaded = load_settings();
    ASSERT_TRUE(loaded.has_value()) << loaded.error().detailed();
    EXPECT_EQ(*loaded, expected);
    while (!env.empty()) env.pop_back();
  }
}

// config_toml is always written, even when empty. report_holds lists pieces that must each appear
// somewhere in the error report.
struct FailureCase {
  std::string name;
  std::string config_toml;
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> report_holds;
};

class LoadSettingsFailures : public SettingsWorld {};

// Every report names what failed and where, and never quotes the settings'
// text: each case hides the word "sekrit" where a careless report would show it.
TEST_F(LoadSettingsFailures, ReportsNameTheFaultWithoutQuotingTheText) {
  // Each case plants "sekrit" in the offending text. "a negative app id" must point at index [1]
  // because -1 is the second item. A 2-item positional steam must report that 5 values were
  // expected. kelpo-steam=sekrit replaces the default [steam] table with a text, so the load fails
  // rather than keeping the table.
  const std::vector<FailureCase> cases = {
      {"malformed config.toml names the file, line and column",
       "[steamgrid_db]\nauth_key = sekrit-key-123\n",
       {},
       {"config.toml", "as TOML", "line 2"}},
      {"unknown escape in a string",
       "[steamgrid_db]\nauth_key = \"sekrit\\q\"\n",
       {},
       {"config.toml", "line 2"}},
      {"unterminated literal string",
       "[steamgrid_db]\nauth_key = 'sekrit\n",
       {},
       {"config.toml", "line 2"}},
      {"redefined key", "[steamgrid_db]\nsekrit = 1\nsekrit = 2\n", {}, {"config.toml"}},
      {"a number too large", "config_version = 999999999999999999999sekrit\n", {}, {"config.toml"}},
      {"debug holding a list",
       "debug = [\"sekrit\"]\n",
       {},
       {"debug", "expected a switch", "found a list", "config.toml", "line 1"}},
      {"a negative app id",
       "blacklisted_games = [1, -1]\n",
       {},
       {"blacklisted_games[1]", "negative", "line 1"}},
      {"an app id above 4294967295",
       "blacklisted_games = [4294967296]\n",
       {},
       {"blacklisted_games[0]", "4294967295"}},
      {"a table given as a number", "steam = 5\n", {}, {"steam", "expected a table", "an integer"}},
      {"a positional table with too few values",
       "steam = [\"sekrit\", true]\n",
       {},
       {"steam", "expected a list of 5 values, found 2"}},
      {"an auth_key of the wrong type",
       "[steamgrid_db]\nauth_key = [\"sekrit\"]\n",
       {},
       {"steamgrid_db.auth_key", "expected a text"}},
      {"a switch from a text that is no switch",
       "",
       {{"kelpo-steam-stop_steam", "sekrit"}},
       {"steam.stop_steam", "kelpo-steam-stop_steam"}},
      {"an empty variable for a switch", "", {{"kelpo-debug", ""}}, {"debug", "kelpo-debug"}},
      {"a variable that replaces a table by a text",
       "",
       {{"kelpo-steam", "sekrit"}},
       {"steam", "expected a table"}},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the same config.toml in the fixture's APPDATA folder, so no text
    // carries over from the case before.
    write_file(config_folder() / "config.toml", c.config_toml);
    std::vector<std::unique_ptr<testing::ScopedEnv>> env;
    for (const auto& [name, value] : c.env) {
      env.push_back(std::make_unique<testing::ScopedEnv>(name, value));
    }
    auto loaded = load_settings();
    // A case that loads without error ends the whole test here, and the remaining cases are not
    // run.
    ASSERT_FALSE(loaded.has_value());
    const std::string report = loaded.error().detailed();
    for (const std::string& part : c.report_holds) {
      EXPECT_NE(report.find(part), std::string::npos) << "missing " << part << " in: " << report;
    }
    // The report may name keys, files and positions, but never any text of the settings.
    EXPECT_EQ(report.find("sekrit"), std::string::npos) << report;
    while (!env.empty()) env.pop_back();
  }
}

// With both config.toml and local.toml being folders, nothing is read and the result must equal
// the defaults exactly.
TEST_F(LoadSettingsFailures, UnreadableOptionalFilesAreSkipped) {
  // A folder where a file is expected cannot be read: it counts as absent.
  std::filesystem::create_directories(config_folder() / "config.toml");
  std::filesystem::create_directories(work() / "local.toml");
  auto loaded = load_settings();
  ASSERT_TRUE(loaded.has_value()) << loaded.error().detailed();
  EXPECT_EQ(*loaded, Settings{});
}

TEST_F(LoadSettingsFailures, WithoutAppdataConfigTomlComesFromTheWorkingDirectory) {
  // set_env pushes onto the fixture's list, so APPDATA is restored along with the rest when the
  // test ends.
  set_env("APPDATA", std::nullopt);
  write_file(work() / "config.toml", "debug = true\n");
  auto loaded = load_settings();
  ASSERT_TRUE(loaded.has_value()) << loaded.error().detailed();
  EXPECT_TRUE(loaded->debug);
}

// The sixteen lines hold 320 bytes of text, and each line ends in CR LF, adding 32 bytes for 352
// in all. The auth_key line is 63 bytes: 12 before the quote, the 50-byte placeholder and the
// closing quote.
TEST(DefaultSettingsText, Has16CrLfLinesIn352Bytes) {
  EXPECT_EQ(DEFAULT_SETTINGS_TEXT.size(), 352u);
  EXPECT_EQ(AUTH_KEY_PLACEHOLDER.size(), 50u);
  size_t lines = 0;
  for (size_t i = 0; i < DEFAULT_SETTINGS_TEXT.size(); ++i) {
    if (DEFAULT_SETTINGS_TEXT[i] == '\n') {
      ++lines;
      EXPECT_EQ(DEFAULT_SETTINGS_TEXT[i - 1], '\r');
    }
  }
  EXPECT_EQ(lines, 16u);
  EXPECT_TRUE(DEFAULT_SETTINGS_TEXT.ends_with("start_steam = false\r\n"));

  // Line by line, byte for byte: "debug=" has no blank before "=", and
  // auth_key comes first in [steamgrid_db] here, unlike in a written file.
  const char* const expected_lines[] = {
      "debug= false",
      "blacklisted_games = []",
      "",
      "[steamgrid_db]",
      "auth_key = \"Write your authentication key between these quotes\"",
      "enabled = true",
      "prefer_animated = false",
      "banned_images = []",
      "only_download_kelpo_images = false",
      "allow_nsfw = false",
      "",
      "[steam]",
      "create_collections = false",
      "optimize_for_big_picture = false",
      "stop_steam = false",
      "start_steam = false",
  };
  // Every line, the last included, gets CR LF, matching the ends_with check above.
  std::string expected;
  for (const char* line : expected_lines) expected += std::string(line) + "\r\n";
  EXPECT_EQ(DEFAULT_SETTINGS_TEXT, expected);
}

// The key is the decimal app id, a hyphen, then the kind's display name. That name may hold a
// blank, as in "Wide Grid" and "Big Picture".
TEST(BannedImages, KeyIsAppIdHyphenDisplayName) {
  EXPECT_EQ(banned_image_key(42, ImageKind::WideGrid), "42-Wide Grid");
  EXPECT_EQ(banned_image_key(0, ImageKind::Icon), "0-Icon");
  EXPECT_EQ(banned_image_key(4294967295u, ImageKind::BigPicture), "4294967295-Big Picture");
}

// set_image_banned appends a key only when it is missing, and on removal it drops every copy while
// keeping the others in order. is_image_banned accepts either the whole Settings or its
// SteamGridDbSettings part.
TEST(BannedImages, SetAndAsk) {
  SteamGridDbSettings grid;
  grid.banned_images = {"1-Hero"};
  set_image_banned(grid, ImageKind::WideGrid, 42, true);
  EXPECT_EQ(grid.banned_images, (std::vector<std::string>{"1-Hero", "42-Wide Grid"}));
  // Asking for a key that is already in the list leaves one copy, not two.
  set_image_banned(grid, ImageKind::WideGrid, 42, true);  // already there: unchanged
  EXPECT_EQ(grid.banned_images, (std::vector<std::string>{"1-Hero", "42-Wide Grid"}));
  set_image_banned(grid, ImageKind::Logo, 42, false);  // not there: unchanged
  EXPECT_EQ(grid.banned_images, (std::vector<std::string>{"1-Hero", "42-Wide Grid"}));

  Settings settings;
  settings.steamgrid_db = grid;
  EXPECT_TRUE(is_image_banned(settings, ImageKind::WideGrid, 42));
  EXPECT_TRUE(is_image_banned(grid, ImageKind::Hero, 1));
  EXPECT_FALSE(is_image_banned(settings, ImageKind::Grid, 42));
  EXPECT_FALSE(is_image_banned(settings, ImageKind::WideGrid, 4));

  grid.banned_images = {"7-Icon", "1-Hero", "7-Icon", "2-Grid"};
  // Both "7-Icon" entries go, and "1-Hero" still comes before "2-Grid".
  set_image_banned(grid, ImageKind::Icon, 7, false);  // removes both copies, keeps order
  EXPECT_EQ(grid.banned_images, (std::vector<std::string>{"1-Hero", "2-Grid"}));
}

// Changing the copy's two lists and its location must leave the original's vectors and its empty
// location as they were.
TEST(SettingsRecord, CopiesAreIndependent) {
  Settings original;
  original.blacklisted_games = {1};
  original.steamgrid_db.banned_images = {"1-Hero"};
  Settings copy = original;
  copy.blacklisted_games.push_back(2);
  copy.steamgrid_db.banned_images.clear();
  copy.steam.location = "X";
  EXPECT_EQ(original.blacklisted_games, std::vector<std::uint32_t>{1});
  EXPECT_EQ(original.steamgrid_db.banned_images, std::vector<std::string>{"1-Hero"});
  EXPECT_FALSE(original.steam.location.has_value());
}

}  // namespace
}  // namespace kelpo
