#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platforms/uplay/platform.h"
#include "platforms/uplay/ubisoft_game.h"
#include "platforms/uplay/ubisoft_scan.h"
#include "test_support.h"
#include "tree_snapshot.h"
#include "imported_shortcut.h"
#include "registry_file.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;
using testing::RegistryFile;
using testing::TempDir;
using testing::write_file;

// Builds the expected record with no tags. Its app id comes from the quoted exe text and the name,
// so a change in either gives a different id.
ShortcutRecord ubisoft_shortcut(std::string name, std::string exe, std::string start_dir,
                                std::string icon, std::string launch_options) {
  // Computed on its own line before the strings are moved into the record; a read after std::move
  // would see moved-from strings.
  const std::uint32_t app_id = testing::independent_app_id(exe, name);
  return testing::imported_shortcut(app_id, std::move(name), std::move(exe), std::move(start_dir),
                                    std::move(icon), std::move(launch_options), {});
}

TEST(UbisoftGameToShortcut, StartsTheGameThroughTheLauncherWithItsLaunchAddress) {
  struct Case {
    const char* label;
    // Fields in case order: name, icon text, install id, launcher path, and the 64-bit number that
    // ends the launch address.
    UbisoftGame game;
    ShortcutRecord expected;
    // Checked apart from the whole record, so that a changed id computation fails against a fixed
    // number.
    std::uint32_t app_id;
  };
  const std::vector<Case> cases = {
      {"blanks in the launcher's folder",
       {"Assassin's Creed Unity", "C:\\Games\\ACU\\ACU.exe", "720",
        "/opt/Ubisoft Game Launcher/upc.exe", 0},
       ubisoft_shortcut("Assassin's Creed Unity", "\"/opt/Ubisoft Game Launcher/upc.exe\"",
                        "/opt/Ubisoft Game Launcher", "C:\\Games\\ACU\\ACU.exe",
                        "\"uplay://launch/720/0\""),
       3111164575u},
      {"no blanks: still quoted, empty icon kept",
       {"Anno 1800", "", "635", "/opt/ubisoft/upc.exe", 0},
       ubisoft_shortcut("Anno 1800", "\"/opt/ubisoft/upc.exe\"", "/opt/ubisoft", "",
                        "\"uplay://launch/635/0\""),
       3384629154u},
      {"bare file name: no start folder; launch number in decimal",
       {"Trackmania", "tm.ico", "1", "upc.exe", std::numeric_limits<std::uint64_t>::max()},
       ubisoft_shortcut("Trackmania", "\"upc.exe\"", "", "tm.ico",
                        "\"uplay://launch/1/18446744073709551615\""),
       3067379294u},
  };
  for (const Case& c : cases) {
    // A copy, because the case is const and to_shortcut is called on an rvalue.
    UbisoftGame game = c.game;
    const ShortcutRecord record = std::move(game).to_shortcut();
    EXPECT_EQ(record, c.expected) << c.label;
    EXPECT_EQ(record.app_id, c.app_id) << c.label;
    EXPECT_TRUE(record.tags.empty()) << c.label;
  }
}

// The launcher key's "InstallDir" locates upc.exe; each sub-key of the Installs key is one install
// id.
constexpr const char* kLauncherKey = "SOFTWARE\\WOW6432Node\\Ubisoft\\Launcher";
constexpr const char* kInstallsKey = "SOFTWARE\\WOW6432Node\\Ubisoft\\Launcher\\Installs";
// Ends in a blank, so appending an id gives, for example, "...\\Uplay Install 635".
const std::string kUninstallKey =
    "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Uplay Install ";

// Ubisoft Connect laid out in a temp folder, with the registry keys that
// describe it (in the registry once write_registry() is called).
struct UbisoftFixture {
  // Declared first because launcher_folder and scoped_registry are initialised from it, and
  // members initialise in declaration order.
  TempDir dir;
  fs::path launcher_folder = dir / "Ubisoft Game Launcher";
  testing::ScopedRegistry scoped_registry{dir / "registry.reg"};
  RegistryFile registry;

  // Ubisoft Connect records its folder with forward slashes and one at the
  // end, on Windows too; the program's path is joined onto that text.
  std::string launcher() const { return launcher_folder.generic_string() + "/upc.exe"; }

  // Writes InstallDir in generic form with a trailing '/', the same text that launcher() extends
  // with "upc.exe".
  void install_launcher() {
    write_file(launcher_folder / "upc.exe", "MZ");
    registry.key(kLauncherKey);
    registry.value("InstallDir", launcher_folder.generic_string() + "/");
  }
  // One install: its "Installs" key, its folder (when `folder_exists`) and its
  // uninstall entry (when `name` is given).
  void install(const std::string& id, bool folder_exists, std::optional<std::string> name,
               std::optional<std::string> icon) {
    // With folder_exists false, InstallDir still names the folder, which lets a test record an
    // install whose folder is gone.
    const fs::path folder = dir / "games" / id;
    if (folder_exists) fs::create_directories(folder);
    registry.key(std::string(kInstallsKey) + "\\" + id);
    registry.value("InstallDir", folder.string());
    // The uninstall key is always created, even with neither name nor icon, leaving an empty key.
    registry.key(kUninstallKey + id);
    if (name) registry.value("DisplayName", *name);
    if (icon) registry.value("DisplayIcon", *icon);
  }
  // Copies everything recorded so far into the scoped registry; later registry() edits are not
  // seen until this is called again.
  void write_registry() { scoped_registry.set(registry); }
};

// Of the six installs, only 1843 and 635 come back. 720's folder is missing, 857's entry has no
// name, 4 has no uninstall entry, and 11 has no InstallDir. A missing DisplayIcon gives an empty
// icon.
TEST(UbisoftScan, ListsInstalledGamesWithNameAndIconInRegistryOrder) {
  UbisoftFixture fixture;
  fixture.install_launcher();
  fixture.install("635", true, "Anno 1800", "C:\\Games\\Anno 1800\\Anno1800.exe");
  fixture.install("1843", true, "Far Cry 6", std::nullopt);  // no "DisplayIcon"
  fixture.install("720", false, "Deleted Game", "x.ico");   // folder removed
  fixture.install("857", true, std::nullopt, "y.ico");      // uninstall entry without a name
  // An install without any uninstall entry.
  fs::create_directories(fixture.dir / "games" / "4");
  fixture.registry.key(std::string(kInstallsKey) + "\\4");
  fixture.registry.value("InstallDir", (fixture.dir / "games" / "4").string());
  // An install whose key has no "InstallDir".
  fixture.registry.key(std::string(kInstallsKey) + "\\11");
  fixture.registry.key(kUninstallKey + "11");
  fixture.registry.value("DisplayName", "No Folder Recorded");
  fixture.write_registry();

  // Taken before the scan so the final check proves nothing under the temp folder was created,
  // changed or removed.
  const auto before = kelpo::testing::tree_snapshot(fixture.dir.path());
  const auto shortcuts = UbisoftPlatform(UbisoftSettings{}).get_shortcuts();
  ASSERT_TRUE(shortcuts.has_value()) << shortcuts.error().detailed();

  // Quoted even though the path may have no blanks, as the conversion test also shows.
  const std::string exe = "\"" + fixture.launcher() + "\"";
  const std::string start_dir = fixture.launcher_folder.generic_string();
  // The registry lists sub-keys sorted by name, so "1843" comes before "635".
  const std::vector<ShortcutToImport> expected = {
      {ubisoft_shortcut("Far Cry 6", exe, start_dir, "", "\"uplay://launch/1843/0\"")},
      {ubisoft_shortcut("Anno 1800", exe, start_dir, "C:\\Games\\Anno 1800\\Anno1800.exe",
                        "\"uplay://launch/635/0\"")},
  };
  // Order is by key text, so "1843" precedes "635" because '1' sorts before '6'.
  EXPECT_EQ(*shortcuts, expected);
  EXPECT_EQ(kelpo::testing::tree_snapshot(fixture.dir.path()), before) << "a scan must only read";
}

// A launcher with no Installs key is a success with an empty list, not an error.
TEST(UbisoftScan, WithoutAnInstallsKeyFindsNoGames) {
  UbisoftFixture fixture;
  fixture.install_launcher();
  fixture.write_registry();

  const auto games = scan_ubisoft_games();
  ASSERT_TRUE(games.has_value()) << games.error().detailed();
  EXPECT_TRUE(games->empty());
}

TEST(UbisoftScan, FailsWhenTheLauncherCannotBeFound) {
  struct Case {
    const char* label;
    std::optional<RegistryFile> registry;  // nullopt: no Ubisoft key at all
    std::string expected;
  };
  UbisoftFixture fixture;
#ifdef _WIN32
  // Backslashes show escaped in the quoted form.
  const fs::path odd_folder = fixture.dir / "Ubisoft Connect";
  std::string quoted = "\"";
  for (char c : (odd_folder / "upc.exe").string()) {
    if (c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += "\"";
#else
  // A folder name with a double quote shows the escaped, quoted form.
  const fs::path odd_folder = fixture.dir / "Ubisoft \"Connect\"";
  // Elsewhere the folder's own double quotes show as \" inside the quoted path.
  const std::string quoted = "\"" + fixture.dir.path().string() + "/Ubisoft \\\"Connect\\\"/upc.exe\"";
#endif
  // The two cases with no InstallDir to read both report this same file-not-found text.
  const std::string not_found = testing::file_not_found_text();
  fs::create_directories(odd_folder);
  RegistryFile no_exe;
  no_exe.key(kLauncherKey);
  // The folder exists but holds no upc.exe, so only the launcher file is missing.
  no_exe.value("InstallDir", odd_folder.string());
  RegistryFile no_value;
  no_value.key(kLauncherKey);
  no_value.value("Version", "150.0");

  const std::vector<Case> cases = {
      {"no Ubisoft key", std::nullopt, not_found},
      {"launcher key without InstallDir", no_value, not_found},
      {"no upc.exe in the folder", no_exe, "Could not find Ubisoft Connect launcher at path " + quoted},
  };
  for (const Case& c : cases) {
    // nullopt becomes an empty RegistryFile, meaning no Ubisoft key exists; every case replaces
    // the previous case's keys.
    fixture.scoped_registry.set(c.registry.value_or(RegistryFile()));
    const auto shortcuts = UbisoftPlatform(UbisoftSettings{}).get_shortcuts();
    ASSERT_FALSE(shortcuts.has_value()) << c.label;
    // Compared through plain(), while detailed() is used only in failure messages.
    EXPECT_EQ(shortcuts.error().plain(), c.expected) << c.label;
  }
}

}  // namespace
}  // namespace kelpo
