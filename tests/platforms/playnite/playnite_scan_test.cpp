// The Playnite scan over a LiteDB-like games.db built by the test: installed
// and portable locations, the installed-only filter, the exact shortcuts and
// every whole-scan failure.
#include "platforms/playnite/playnite_scan.h"

#include <gtest/gtest.h>

#include "core/text.h"
#include "imported_shortcut.h"
#include "platforms/playnite/platform.h"
#include "playnite_bson.h"
#include "test_support.h"
#include "tree_snapshot.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

// Each fixture points LOCALAPPDATA and APPDATA into its own temporary folder, so the scan's
// default launcher and library locations resolve inside the test tree. The ScopedEnv members put
// the variables back when the fixture is destroyed. Members are initialised in declaration order,
// so dir exists before the paths built from it.
struct PlayniteFixture {
  TempDir dir;
  ScopedEnv local_app_data{"LOCALAPPDATA", (dir / "Local").string()};
  ScopedEnv app_data{"APPDATA", (dir / "Roaming").string()};
  fs::path launcher = dir / "Local" / "Playnite" / "Playnite.DesktopApp.exe";
  fs::path database = dir / "Roaming" / "Playnite" / "library" / "games.db";

  static std::string library() {
    // The header is built with an explicit length of 9 because it holds NUL bytes that a plain
    // literal would end at. The three games follow it in this order; only the second is marked
    // false, and the installed-only filter drops it.
    return std::string("\x01LiteDB\0\0", 9) + testing::playnite_game("5b0f", "Foo", true, 0x10) +
           testing::playnite_game("77aa", "\xC5\x8C" "kami", false, 0x30) +
           testing::playnite_game("9c1d", std::string(64, 'L'), true, 0x50);
  }
};

// Builds the record the scan should give for one game. The launcher is the exe, unquoted, and its
// folder is the start dir. There is no icon, and the launch options end with the game's id.
ShortcutRecord playnite_shortcut(const fs::path& launcher, const std::string& name,
                                 const std::string& id) {
  const std::string exe = path_text(launcher);
  return testing::imported_shortcut(testing::independent_app_id(exe, name), name, exe,
                                    path_text(launcher.parent_path()), "",
                                    "--hidesplashscreen --start " + id, {});
}

// Strips each ShortcutToImport down to its record so whole lists can be compared with EXPECT_EQ.
std::vector<ShortcutRecord> records_of(const std::vector<ShortcutToImport>& shortcuts) {
  std::vector<ShortcutRecord> records;
  for (const ShortcutToImport& s : shortcuts) records.push_back(s.shortcut);
  return records;
}

TEST(PlayniteScan, InstalledPlayniteGivesTheExactShortcutsAndOnlyReads) {
  PlayniteFixture fixture;
  write_file(fixture.launcher, "MZ");
  write_file(fixture.database, PlayniteFixture::library());
  // Taken before either scan runs and compared at the end of the test, so the snapshot shows that
  // neither scan writes anything under the fixture.
  const auto before = testing::tree_snapshot(fixture.dir.path());

  PlayniteSettings settings;
  settings.installed_only = true;
  const auto installed = PlaynitePlatform(settings).get_shortcuts();
  ASSERT_TRUE(installed) << installed.error().detailed();
  EXPECT_EQ(records_of(*installed),
            (std::vector<ShortcutRecord>{
                playnite_shortcut(fixture.launcher, "Foo", "5b0f"),
                playnite_shortcut(fixture.launcher, std::string(64, 'L'), "9c1d"),
            }));

  // A second platform object over the same files. The expected list keeps the library's order,
  // with the uninstalled game between the other two.
  settings.installed_only = false;
  const auto all = PlaynitePlatform(settings).get_shortcuts();
  ASSERT_TRUE(all) << all.error().detailed();
  EXPECT_EQ(records_of(*all), (std::vector<ShortcutRecord>{
                                  playnite_shortcut(fixture.launcher, "Foo", "5b0f"),
                                  playnite_shortcut(fixture.launcher, "\xC5\x8C" "kami", "77aa"),
                                  playnite_shortcut(fixture.launcher, std::string(64, 'L'), "9c1d"),
                              }));
  EXPECT_EQ(testing::tree_snapshot(fixture.dir.path()), before);
}

TEST(PlayniteScan, PortablePlayniteReadsTheLibraryBesideTheProgram) {
  PlayniteFixture fixture;
  const fs::path portable = fixture.dir / "Apps" / "Play nite" / "Playnite.DesktopApp.exe";
  write_file(portable.parent_path() / "library" / "games.db", PlayniteFixture::library());
  // The settings are given positionally, with the portable program's path last. The program file
  // itself is never written, so success shows that only its folder is used to reach
  // library/games.db.
  PlayniteSettings settings{true, true, true, path_text(portable)};
  const auto shortcuts = PlaynitePlatform(settings).get_shortcuts();
  ASSERT_TRUE(shortcuts) << shortcuts.error().detailed();
  // Two of the three games come back, so the uninstalled one is filtered out with these settings.
  ASSERT_EQ(shortcuts->size(), 2u);
  // The program is not looked for; its path with a blank stays unquoted.
  EXPECT_EQ(shortcuts->front().shortcut, playnite_shortcut(portable, "Foo", "5b0f"));
}

TEST(PlayniteScan, WholeScanFailures) {
  struct Case {
    const char* name;
    bool launcher;
    bool database;
    PlayniteSettings settings;
    std::optional<std::string> local_app_data;  // "" keeps the fixture's
    std::string expected;
  };
  // The first row writes a library but no program, and the missing program is what gets reported.
  // The second writes the program but no library, and the OS's not-found text follows the fixed
  // prefix.
  const Case cases[] = {
      {"no program, even with a library", false, true, {}, "",
       "Did not find Playnite installation"},
      {"no library", true, false, {}, "",
       "Could not get Playnite games: " + testing::path_not_found_text()},
      {"LOCALAPPDATA unset", true, true, {}, std::nullopt, "environment variable not found"},
      {"portable with an empty path", true, true, {true, true, true, ""}, "",
       "The path to the portable Playnite.DesktopApp.exe is empty: set it in the Playnite settings"},
  };
  for (const Case& c : cases) {
    PlayniteFixture fixture;
    if (c.launcher) write_file(fixture.launcher, "MZ");
    if (c.database) write_file(fixture.database, PlayniteFixture::library());
    // Declared after the fixture, so it is destroyed first and restores the fixture's value before
    // the fixture restores the original.
    std::optional<ScopedEnv> unset;
    if (!c.local_app_data) unset.emplace("LOCALAPPDATA", std::nullopt);
    const auto shortcuts = PlaynitePlatform(c.settings).get_shortcuts();
    // Every row must fail; the row's name is streamed so a failing assertion says which one.
    ASSERT_FALSE(shortcuts) << c.name;
    EXPECT_EQ(shortcuts.error().message(), c.expected) << c.name;
  }
}

TEST(PlayniteScan, ASharingViolationAsksToClosePlaynite) {
  // Only this error number under the system category gets the close-Playnite message. Permission
  // denied, and the same number under the generic category, both fall back to the general prefix
  // followed by the OS text.
  EXPECT_EQ(playnite_read_failure(std::error_code(32, std::system_category())).message(),
            "It looks like Playnite is running and preventing Kelpo from reading its database, "
            "please ensure that Playnite closed.");
  EXPECT_EQ(playnite_read_failure(std::make_error_code(std::errc::permission_denied)).message(),
            "Could not get Playnite games: Permission denied (os error 13)");
  EXPECT_EQ(playnite_read_failure(std::error_code(32, std::generic_category())).message(),
            "Could not get Playnite games: Broken pipe (os error 32)");
}

TEST(PlayniteGame, ConvertsToAPlayniteShortcut) {
  // Conversion touches no files. The start folder is the parent of the given path, with the '/'
  // separators kept as written.
  PlayniteGame game{"Foo", "5b0f", "D:/Apps/Playnite/Playnite.DesktopApp.exe"};
  EXPECT_EQ(std::move(game).to_shortcut(),
            testing::imported_shortcut(
                testing::independent_app_id("D:/Apps/Playnite/Playnite.DesktopApp.exe", "Foo"), "Foo",
                "D:/Apps/Playnite/Playnite.DesktopApp.exe", "D:/Apps/Playnite", "",
                "--hidesplashscreen --start 5b0f", {}));
}

}  // namespace
}  // namespace kelpo
