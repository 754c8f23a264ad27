// The conversion of an Epic manifest into a shortcut, the Windows path join
// of the game's program, and the two keys derived from a manifest.
#include "platforms/egs/manifest_item.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "epic_fixture.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;
using testing::epic_record;

// The baseline every case starts from. Unchanged, it gives the direct record, so a plain item
// starts its own program.
ManifestItem celeste() {
  ManifestItem item;
  item.launch_executable = "Celeste.exe";
  item.manifest_location = "C:\\ProgramData\\Epic\\EpicGamesLauncher\\Data\\Manifests";
  item.display_name = "Celeste";
  item.install_location = "C:\\Program Files\\Epic Games\\Celeste";
  item.app_name = "Salt";
  item.catalog_namespace = "a1b2";
  item.catalog_item_id = "c3d4";
  // A POSIX-style launcher path. The launcher record uses it verbatim, with its parent /opt/epic
  // as the start folder.
  item.launcher_path = fs::path("/opt/epic/EpicGamesLauncher.exe");
  return item;
}

// The install location and the program joined with a backslash. Both records carry this text, so
// it is present even when the launcher starts the game.
constexpr std::string_view kCelesteExe = "C:\\Program Files\\Epic Games\\Celeste\\Celeste.exe";
// Namespace, item id and app name joined by %3A (an encoded colon), then the launch query:
// a1b2%3Ac3d4%3ASalt?action=launch&silent=true.
constexpr std::string_view kCelesteUrl =
    "com.epicgames.launcher://apps/a1b2%3Ac3d4%3ASalt?action=launch&silent=true";

// Direct route: the program and start folder come from the install location, and the URL text is
// empty.
ShortcutRecord celeste_direct() {
  return epic_record(0x815c8b36, "Celeste", std::string(kCelesteExe),
                     "C:\\Program Files\\Epic Games\\Celeste", std::string(kCelesteExe), "");
}

// Launcher route: the launcher program and its folder replace the game's, and the URL carries the
// launch request.
ShortcutRecord celeste_through_launcher() {
  return epic_record(0xa4275215, "Celeste", "/opt/epic/EpicGamesLauncher.exe", "/opt/epic",
                     std::string(kCelesteExe), std::string(kCelesteUrl));
}

TEST(EpicShortcut, RouteAndTextsOfEachKindOfManifest) {
  struct Case {
    const char* name;
    void (*change)(ManifestItem&);
    ShortcutRecord expected;
  };
  const Case cases[] = {
      {"plain game starts its program", [](ManifestItem&) {}, celeste_direct()},
      {"managed game goes through the launcher", [](ManifestItem& i) { i.is_managed = true; },
       celeste_through_launcher()},
      {"forced game goes through the launcher", [](ManifestItem& i) { i.safe_launch = true; },
       celeste_through_launcher()},
      {"expected DLC, all false, goes through the launcher",
       [](ManifestItem& i) { i.expected_dlc = std::map<std::string, bool>{{"dlc", false}}; },
       celeste_through_launcher()},
      {"empty expected DLC map starts the program",
       [](ManifestItem& i) { i.expected_dlc = std::map<std::string, bool>{}; }, celeste_direct()},
      {"quoted, forward-slash install folder",
       [](ManifestItem& i) {
         i.display_name = "Hades";
         // The quotes are stripped and the forward slashes become backslashes, giving
         // C:\Games\Hades\Hades.exe and a start folder of C:\Games\Hades.
         i.install_location = "\"C:/Games/Hades\"";
         i.launch_executable = "Hades.exe";
       },
       epic_record(0xe6741e33, "Hades", "C:\\Games\\Hades\\Hades.exe", "C:\\Games\\Hades",
                   "C:\\Games\\Hades\\Hades.exe", "")},
      {"launcher route without a located launcher",
       [](ManifestItem& i) {
         i.is_managed = true;
         // With no launcher located, the launcher route keeps the URL, but its program and folder
         // texts are empty.
         i.launcher_path.reset();
       },
       epic_record(0xc0b04c22, "Celeste", "", "", std::string(kCelesteExe),
                   std::string(kCelesteUrl))},
      {"identifiers with blanks and colons stay unencoded in the URL",
       [](ManifestItem& i) {
         i.display_name = "Odd Ids";
         // Blanks and colons inside the ids are left unencoded. Only the two separators between
         // the three ids become %3A.
         i.catalog_namespace = "name space";
         i.catalog_item_id = "id:1";
         i.app_name = "App Name";
         i.safe_launch = true;
       },
       epic_record(0xa38bcf4c, "Odd Ids", "/opt/epic/EpicGamesLauncher.exe", "/opt/epic",
                   std::string(kCelesteExe),
                   "com.epicgames.launcher://apps/name space%3Aid:1%3AApp "
                   "Name?action=launch&silent=true")},
  };
  for (const Case& c : cases) {
    ManifestItem item = celeste();
    c.change(item);
    // to_shortcut is called on an rvalue, so each case takes a fresh copy from celeste().
    EXPECT_EQ(std::move(item).to_shortcut(), c.expected) << c.name;
  }
}

TEST(EpicShortcut, CompatibilityFolderFromAManifestNeverReachesTheShortcut) {
  ManifestItem item = celeste();
  // A set compat_folder still yields exactly the direct record, so it leaves no trace in the
  // shortcut.
  item.compat_folder = fs::path("/somewhere/pfx");
  EXPECT_EQ(std::move(item).to_shortcut(), celeste_direct());
}

// Windows path rules apply to these texts on every system: they are handed to
// Steam on Windows and never opened here.
TEST(EpicExePath, JoinsByWindowsRulesOnEverySystem) {
  struct Case {
    const char* install_location;
    const char* launch_executable;
    const char* expected;
  };
  // In these rows, a program with a drive (D:\Other\Foo.exe, or the d:x.exe part of bin\d:x.exe)
  // drops everything before it. "." parts are dropped, and ".." is kept except under \\?\, where
  // it is resolved and stops at the root or share.
  const Case cases[] = {
      {"C:/Games/Foo", "Binaries\\Win64/./Foo.exe", "C:\\Games\\Foo\\Binaries\\Win64\\Foo.exe"},
      {"C:\\Games\\Foo", "Binaries//Win64\\\\Foo.exe", "C:\\Games\\Foo\\Binaries\\Win64\\Foo.exe"},
      {"C:\\Games\\Foo", "\\Binaries\\Win64\\Foo.exe\\", "C:\\Games\\Foo\\Binaries\\Win64\\Foo.exe"},
      {"C:\\Games\\Foo\\", "Foo.exe", "C:\\Games\\Foo\\Foo.exe"},
      {"C:\\Games\\Foo/", "Foo.exe", "C:\\Games\\Foo\\Foo.exe"},
      {"C:\\Games\\Foo", "..\\Shared/../Foo.exe", "C:\\Games\\Foo\\..\\Shared\\..\\Foo.exe"},
      {"C:", "Foo.exe", "C:Foo.exe"},
      {"C:\\Games", "D:\\Other\\Foo.exe", "D:\\Other\\Foo.exe"},
      {"C:\\Games", "D:/Other/Foo.exe", "D:\\Other\\Foo.exe"},
      {"C:\\Games", "D:Foo.exe", "D:Foo.exe"},
      {"C:\\Games", "bin\\d:x.exe", "d:x.exe"},
      {"", "Bin\\Foo.exe", "Bin\\Foo.exe"},
      {"C:\\Games\\Foo", "", "C:\\Games\\Foo"},
      {"/home/user/Games/Foo", "Foo.exe", "\\home\\user\\Games\\Foo\\Foo.exe"},
      {"\\\\server\\share\\Foo", "Foo.exe", "\\\\server\\share\\Foo\\Foo.exe"},
      // Quotes only wrap a text; they never belong to a Windows file name.
      {"\"C:\\Games\\Foo\"", "Foo.exe", "C:\\Games\\Foo\\Foo.exe"},
      {"C:\\Games\\Foo", "\"Bin\\Foo.exe\"", "C:\\Games\\Foo\\Bin\\Foo.exe"},
      // Verbatim paths are not normalised by Windows, so ".." is resolved here.
      {"\\\\?\\C:\\Games\\Foo", "..\\Bar\\.\\Bar.exe", "\\\\?\\C:\\Games\\Bar\\Bar.exe"},
      {"\\\\?\\C:\\", "..\\Bar.exe", "\\\\?\\C:\\Bar.exe"},
      {"\\\\?\\UNC\\server\\share", "..\\..\\Bar.exe", "\\\\?\\UNC\\server\\share\\Bar.exe"},
  };
  for (const Case& c : cases) {
    ManifestItem item;
    item.install_location = c.install_location;
    // Only these two fields vary; the rest of the item stays default.
    item.launch_executable = c.launch_executable;
    EXPECT_EQ(epic_exe_path(item), c.expected)
        << "install " << c.install_location << " program " << c.launch_executable;
  }
}

TEST(EpicManifestKeys, JoinValuesWithHyphensAsTheyAre) {
  ManifestItem item = celeste();
  item.install_location = "C:\\A-B";
  item.launch_executable = "x-y.exe";
  // The key joins the install location, the program and is_managed as false/true with hyphens.
  // Hyphens inside values are left alone, so C:\A-B and x-y.exe give C:\A-B-x-y.exe-false.
  EXPECT_EQ(manifest_dedup_key(item), "C:\\A-B-x-y.exe-false");
  item.is_managed = true;
  EXPECT_EQ(manifest_dedup_key(item), "C:\\A-B-x-y.exe-true");
  // The safe-launch key joins namespace, item id and app name with hyphens, the form the
  // safe-launch list stores.
  EXPECT_EQ(safe_launch_key(item), "a1b2-c3d4-Salt");
}

}  // namespace
}  // namespace kelpo
