// The Epic scan from a fake launcher installation: which manifests are
// listed, in which order, how the settings force games through the launcher,
// the exact shortcuts, and the failures of the whole scan.
#include "platforms/egs/get_manifests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "epic_fixture.h"
#include "platforms/egs/platform.h"
#include "tree_snapshot.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;
using testing::also;
using testing::epic_record;
using testing::EpicFixture;
using testing::json_text;
using testing::launcher_manifest;
using testing::ManifestMembers;
using testing::to_json;
using testing::with;
using testing::without;

// Reduces items to their display names, in the order returned, so order and membership can be
// compared as plain strings.
std::vector<std::string> display_names(const std::vector<ManifestItem>& items) {
  std::vector<std::string> names;
  for (const ManifestItem& item : items) names.push_back(item.display_name);
  return names;
}

// Launch options of a game sent through the launcher: 'ns' and 'item' from launcher_manifest, then
// the app name, joined by %3A, the URL-encoded colon.
std::string launch_url(std::string_view app_name) {
  return "com.epicgames.launcher://apps/ns%3Aitem%3A" + std::string(app_name) +
         "?action=launch&silent=true";
}

TEST(EpicScan, GivesTheExactShortcutOfEachGameInKeyOrder) {
  EpicFixture epic;
  // The files are written in order a to e, yet the expected list below is in install-folder order,
  // not file order.
  epic.write_manifest("a.item", launcher_manifest("Celeste"));
  epic.write_manifest("b.item", with(with(launcher_manifest("Alan Wake 2"), "InstallLocation",
                                          json_text("C:\\Games\\AlanWake2")),
                                     "LaunchExecutable", json_text("AlanWake2.exe")));
  // An empty program with bIsManaged true sends this game through the launcher even though no
  // setting names it, and its icon becomes the install folder itself.
  epic.write_manifest("c.item", with(with(launcher_manifest("Fortnite"), "LaunchExecutable", "\"\""),
                                     "bIsManaged", "true"));
  // AppName differs from DisplayName here, so both the launch URL and the 'ns-item-Sugar' setting
  // that forces this game use AppName.
  epic.write_manifest("d.item", with(with(launcher_manifest("Rocket League"), "InstallLocation",
                                          json_text("C:\\Games\\Rocket")),
                                     "AppName", json_text("Sugar")));
  // A true entry in ExpectingDLCInstalled also sends a game through the launcher without any
  // setting; its icon stays the program named after the display name.
  epic.write_manifest("e.item", also(with(launcher_manifest("Hogwarts Legacy"), "InstallLocation",
                                          json_text("C:\\Games\\Hogwarts")),
                                     "ExpectingDLCInstalled", R"({"deluxe": true})"));

  EpicGamesLauncherSettings settings;
  // Entries match a display name or the namespace-item-appname form; an entry naming no installed
  // game changes nothing.
  settings.safe_launch = {"Alan Wake 2", "ns-item-Sugar", "A game that is not installed"};
  const EpicPlatform platform(settings);
  const auto shortcuts = platform.get_shortcuts();
  ASSERT_TRUE(shortcuts) << shortcuts.error().detailed();

  // Stays relative, as the registry's command gives it, which works because the fixture's working
  // folder is the temp root.
  const std::string launcher = "Launcher/EpicGamesLauncher.exe";
  // A forced game runs the launcher from its own folder with the launch URL and keeps the game's
  // program as icon; a game run directly has empty launch options.
  const std::vector<ShortcutToImport> expected = {
      {epic_record(0xd4b6bccd, "Alan Wake 2", launcher, "Launcher",
                   "C:\\Games\\AlanWake2\\AlanWake2.exe", launch_url("Alan Wake 2"))},
      {epic_record(0x88389b6e, "Celeste", "C:\\Games\\Celeste\\Celeste.exe", "C:\\Games\\Celeste",
                   "C:\\Games\\Celeste\\Celeste.exe", "")},
      {epic_record(0x862aab45, "Fortnite", launcher, "Launcher", "C:\\Games\\Fortnite",
                   launch_url("Fortnite"))},
      {epic_record(0xfd21f12a, "Hogwarts Legacy", launcher, "Launcher",
                   "C:\\Games\\Hogwarts\\Hogwarts Legacy.exe", launch_url("Hogwarts Legacy"))},
      {epic_record(0x802a5955, "Rocket League", launcher, "Launcher",
                   "C:\\Games\\Rocket\\Rocket League.exe", launch_url("Sugar"))},
  };
  EXPECT_EQ(*shortcuts, expected);
}

TEST(EpicScan, FillsLauncherAndForcedFlagsAndIgnoresThoseFieldsOfTheFile) {
  EpicFixture epic;
  // A launcher path and compat folder written in a manifest are ignored in favour of the
  // registry's launcher and no compat folder.
  epic.write_manifest("a.item", also(also(launcher_manifest("Quake"), "launcher_path",
                                          json_text("/elsewhere/Launcher.exe")),
                                     "compat_folder", json_text("/elsewhere/pfx")));
  // A safe_launch field in the file is honoured even when no setting matches the game.
  epic.write_manifest("b.item", also(launcher_manifest("Doom"), "safe_launch", "true"));
  epic.write_manifest("c.item", launcher_manifest("Hexen"));

  EpicGamesLauncherSettings settings;
  settings.safe_launch = {"hexen", "NS-ITEM-Hexen", "Hexen "};  // near misses only
  const auto items = get_epic_manifests(settings);
  ASSERT_TRUE(items) << items.error().detailed();
  // Not in file order (Quake was a.item): the items come sorted.
  ASSERT_EQ(display_names(*items), (std::vector<std::string>{"Doom", "Hexen", "Quake"}));
  for (const ManifestItem& item : *items) {
    // Every item gets the launcher path exactly as the registry names it, still relative.
    EXPECT_EQ(item.launcher_path, fs::path("Launcher/EpicGamesLauncher.exe")) << item.display_name;
    EXPECT_EQ(item.compat_folder, std::nullopt) << item.display_name;
  }
  EXPECT_TRUE((*items)[0].safe_launch) << "true in the file stays true";
  EXPECT_FALSE((*items)[1].safe_launch) << "entries differing in case or blanks do not match";
  EXPECT_FALSE((*items)[2].safe_launch);
}

TEST(EpicScan, PassesOverEveryManifestItCannotUse) {
  EpicFixture epic;
  const auto game = [](const char* name) { return launcher_manifest(name); };
  struct Case {
    const char* name;  // also the manifest's display name
    const char* file_name;
    std::string text;
    bool listed;
  };
  // The positional form of a manifest has twelve values in a fixed order, with the display name
  // third; eleven or thirteen values are refused below.
  const std::string twelve =
      R"(["Arr.exe", "EpicData/Manifests", "Array Form", "C:\\Games\\Arr", "Arr", "ns", "item",)"
      R"( false, null, false, null, null])";
  // The listed cases accept extra members, snake_case keys, a null DLC map and trailing blanks.
  // Each of these refuses just its own file: a repeated key, both spellings of one field, a quoted
  // boolean, a null program, non-boolean DLC values, trailing text, an empty program on an
  // unmanaged game, a ManifestLocation that is empty or names an absent folder, or an extension
  // other than a lower-case '.item' after a non-empty stem.
  const Case cases[] = {
      {"Plain", "plain.item", to_json(game("Plain")), true},
      {"Two Dots", "Game.setup.item", to_json(game("Two Dots")), true},
      {"Extra Member", "extra.item", to_json(also(game("Extra Member"), "Unknown", R"({"a": [1]})")),
       true},
      {"Snake Case", "snake.item",
       R"({"launch_executable": "S.exe", "manifest_location": "EpicData/Manifests",
           "display_name": "Snake Case", "install_location": "C:\\Games\\Snake", "app_name": "S",
           "catalog_namespace": "ns", "catalog_item_id": "item", "is_managed": false})",
       true},
      {"Managed Without Program", "managed.item",
       to_json(with(with(game("Managed Without Program"), "LaunchExecutable", "\"\""), "bIsManaged",
                    "true")),
       true},
      {"Null DLC", "nulldlc.item", to_json(also(game("Null DLC"), "ExpectingDLCInstalled", "null")),
       true},
      {"Array Form", "array.item", twelve, true},
      {"Trailing Blanks", "blanks.item", to_json(game("Trailing Blanks")) + " \n\t ", true},
      // Only the extension counts: the rest of the name need not be Unicode.
      {"Non-Unicode Name", "\xFF\xFE.item", to_json(game("Non-Unicode Name")), true},

      {"Upper Case Extension", "Game.ITEM", to_json(game("Upper Case Extension")), false},
      {"Backup", "Game.item.bak", to_json(game("Backup")), false},
      {"Dot Only", ".item", to_json(game("Dot Only")), false},
      {"Not JSON", "notjson.item", "{\"DisplayName\": \"Not JSON\",", false},
      {"No App Name", "noapp.item", to_json(without(game("No App Name"), "AppName")), false},
      {"Both Name Keys", "twonames.item",
       to_json(also(game("Both Name Keys"), "display_name", json_text("Both Name Keys"))), false},
      {"Managed Twice", "managed2.item", to_json(also(game("Managed Twice"), "bIsManaged", "false")),
       false},
      {"Managed As Text", "managedtext.item",
       to_json(with(game("Managed As Text"), "bIsManaged", "\"false\"")), false},
      {"Null Program", "nullprogram.item",
       to_json(with(game("Null Program"), "LaunchExecutable", "null")), false},
      {"DLC Value Text", "dlctext.item",
       to_json(also(game("DLC Value Text"), "ExpectingDLCInstalled", R"({"a": true, "b": "yes"})")),
       false},
      {"Safe Launch Null", "safenull.item", to_json(also(game("Safe Launch Null"), "safe_launch", "null")),
       false},
      {"Trailing Text", "trailing.item", to_json(game("Trailing Text")) + " x", false},
      {"Array Of Eleven", "eleven.item",
       R"(["A.exe", "EpicData/Manifests", "Array Of Eleven", "C:\\Games\\A11", "A", "ns", "item",)"
       R"( false, null, false, null])",
       false},
      {"Array Of Thirteen", "thirteen.item",
       R"(["A.exe", "EpicData/Manifests", "Array Of Thirteen", "C:\\Games\\A13", "A", "ns", "item",)"
       R"( false, null, false, null, null, null])",
       false},
      {"Empty Location", "emptyloc.item",
       to_json(with(game("Empty Location"), "ManifestLocation", "\"\"")), false},
      {"Missing Location", "missingloc.item",
       to_json(with(game("Missing Location"), "ManifestLocation", json_text("EpicData/Gone"))),
       false},
      {"No Program Not Managed", "noprogram.item",
       to_json(with(game("No Program Not Managed"), "LaunchExecutable", "\"\"")), false},
  };
  // All cases share one folder, so each refused file is dropped on its own without failing the
  // scan.
  for (const Case& c : cases) epic.write_manifest(c.file_name, c.text);
  // A folder named like a manifest, and a manifest one level down.
  fs::create_directories(epic.manifests() / "folder.item");
  // write_manifest puts this one level down; only the folder's own entries are read, and the
  // 'folder.item' folder above is passed over.
  epic.write_manifest("Sub/inner.item", to_json(game("In Sub Folder")));

  // Default settings force nothing, so only the files decide what is listed.
  const auto items = get_epic_manifests({});
  ASSERT_TRUE(items) << items.error().detailed();
  const std::vector<std::string> names = display_names(*items);
  const std::set<std::string> listed(names.begin(), names.end());
  // Equal sizes mean no display name came twice, so each case stands for exactly one file.
  EXPECT_EQ(listed.size(), names.size());
  for (const Case& c : cases) EXPECT_EQ(listed.contains(c.name), c.listed) << c.name;
  EXPECT_FALSE(listed.contains("In Sub Folder"));
}

TEST(EpicScan, KeepsOneRecordPerInstallationTheFirstListed) {
  EpicFixture epic;
  // Same folder, program and managed flag: one installation.
  epic.write_manifest("one.item", with(launcher_manifest("Twin"), "DisplayName", json_text("Twin One")));
  epic.write_manifest("two.item", with(launcher_manifest("Twin"), "DisplayName", json_text("Twin Two")));
  // Same folder and program, managed: another installation.
  epic.write_manifest("three.item", with(with(launcher_manifest("Twin"), "DisplayName",
                                              json_text("Twin Managed")),
                                         "bIsManaged", "true"));

  std::string first_listed;
  // directory_iterator order is unspecified, so the test finds which twin comes first on this file
  // system instead of assuming one.
  for (const auto& entry : fs::directory_iterator(epic.manifests())) {
    const std::string name = entry.path().filename().string();
    if (name == "one.item" || name == "two.item") {
      first_listed = name == "one.item" ? "Twin One" : "Twin Two";
      break;
    }
  }
  const auto items = get_epic_manifests({});
  ASSERT_TRUE(items) << items.error().detailed();
  // Only the first twin met survives; the managed copy differs only in its flag, so it stays and
  // is listed after it.
  EXPECT_EQ(display_names(*items), (std::vector<std::string>{first_listed, "Twin Managed"}));
}

TEST(EpicScan, OrdersByKeyBytes) {
  EpicFixture epic;
  // Keys compare as bytes: "-" (0x2D) before "2" (0x32) before "\" (0x5C),
  // and upper-case letters before lower-case ones.
  epic.write_manifest("1.item", with(launcher_manifest("Backslash"), "InstallLocation",
                                     json_text("C:\\A\\B")));
  epic.write_manifest("2.item", with(launcher_manifest("Hyphen"), "InstallLocation",
                                     json_text("C:\\A-B")));
  epic.write_manifest("3.item", with(with(launcher_manifest("Lower"), "InstallLocation",
                                          json_text("c:\\A")),
                                     "LaunchExecutable", json_text("x.exe")));
  epic.write_manifest("4.item", with(with(launcher_manifest("Short"), "InstallLocation",
                                          json_text("C:\\A")),
                                     "LaunchExecutable", json_text("x.exe")));
  epic.write_manifest("5.item", with(with(launcher_manifest("Longer"), "InstallLocation",
                                          json_text("C:\\A")),
                                     "LaunchExecutable", json_text("x.exe2")));
  const auto items = get_epic_manifests({});
  ASSERT_TRUE(items) << items.error().detailed();
  // Short, whose program text is a prefix of Longer's, comes first, and Lower trails only because
  // of its lower-case drive letter.
  EXPECT_EQ(display_names(*items),
            (std::vector<std::string>{"Hyphen", "Short", "Longer", "Backslash", "Lower"}));
}

TEST(EpicScan, EmptyManifestsFolderIsAnEmptyList) {
  EpicFixture epic;
  // Only .item files count, so the scan succeeds with no shortcuts rather than failing.
  epic.write_manifest("notes.txt", "hello");
  const auto shortcuts = EpicPlatform({}).get_shortcuts();
  ASSERT_TRUE(shortcuts) << shortcuts.error().detailed();
  EXPECT_TRUE(shortcuts->empty());
}

TEST(EpicScan, WholeScanFailures) {
  // The quoted form of the relative folder the registry names, whose
  // backslash shows escaped.
#ifdef _WIN32
  const std::string kManifestsText = "\"EpicData\\\\Manifests\"";
#else
  // Elsewhere the separator is a plain slash, which needs no escape.
  const std::string kManifestsText = "\"EpicData/Manifests\"";
#endif
  struct Case {
    const char* name;
    // Captureless lambdas convert to this plain function pointer; each one breaks an installation
    // that otherwise works.
    void (*arrange)(EpicFixture&);
    std::string expected;
  };
  // The first three cases give the same bare message: a missing registry key, a missing Manifests
  // folder and a missing launcher program are not told apart.
  const Case cases[] = {
      {"no launcher installed", [](EpicFixture& epic) { epic.set_registry({}); },
       "Manifests not found"},
      {"launcher without Manifests folder",
       [](EpicFixture& epic) { fs::remove_all(epic.manifests()); }, "Manifests not found"},
      {"Manifests folder without launcher",
       [](EpicFixture& epic) { fs::remove(epic / "Launcher" / "EpicGamesLauncher.exe"); },
       "Manifests not found"},
      {"Manifests is a file",
       [](EpicFixture& epic) {
         // Replacing the folder with a file makes listing it fail with the OS error, which is
         // shown after the quoted path.
         fs::remove_all(epic.manifests());
         testing::write_file(epic.manifests(), "not a folder");
       },
       "Could not read dir at: " + kManifestsText + " error: Os { code: 20, kind: NotADirectory, "
       "message: \"Not a directory\" }"},
#ifndef _WIN32  // Windows file names hold neither '"' nor '\\'
      {"path shown quoted and escaped",
       [](EpicFixture& epic) {
         // A data folder name holding a quote and a backslash shows each one escaped inside the
         // quoted path.
         epic.set_registry({{testing::kEpicDataKey, {{"AppDataPath", "Epic \"Data\" \\ x"}}},
                            {testing::kEpicCommandKey,
                             {{"", "\"Launcher/EpicGamesLauncher.exe\" %1"}}}});
         testing::write_file(epic / "Epic \"Data\" \\ x" / "Manifests", "not a folder");
       },
       "Could not read dir at: \"Epic \\\"Data\\\" \\\\ x/Manifests\" error: Os { code: 20, kind: "
       "NotADirectory, message: \"Not a directory\" }"},
#endif
  };
  for (const Case& c : cases) {
    EpicFixture epic;
    // Each case starts from a working installation with one manifest, so only its arrange step
    // causes the failure.
    epic.write_manifest("a.item", launcher_manifest("Celeste"));
    c.arrange(epic);
    const auto shortcuts = EpicPlatform({}).get_shortcuts();
    ASSERT_FALSE(shortcuts) << c.name;
    EXPECT_EQ(shortcuts.error().plain(), c.expected) << c.name;
  }
}

TEST(EpicScan, OnlyReadsTheLauncherFolders) {
  EpicFixture epic;
  epic.write_manifest("a.item", launcher_manifest("Celeste"));
  epic.write_manifest("b.item", with(launcher_manifest("Fortnite"), "bIsManaged", "true"));
  // A manifest that is not JSON and a folder named like a manifest are passed over without writing
  // anything.
  epic.write_manifest("broken.item", "{");
  fs::create_directories(epic.manifests() / "folder.item");
  const auto before = testing::tree_snapshot(epic.root());
  EpicGamesLauncherSettings settings;
  // Even with a game forced through the launcher, the scan still only reads.
  settings.safe_launch = {"Celeste"};
  const auto shortcuts = EpicPlatform(settings).get_shortcuts();
  ASSERT_TRUE(shortcuts) << shortcuts.error().detailed();
  // Two shortcuts, because the broken file and the folder give none.
  EXPECT_EQ(shortcuts->size(), 2u);
  // The snapshot is taken again after the scan, so any file written or changed under the root
  // would make it differ.
  EXPECT_EQ(testing::tree_snapshot(epic.root()), before);
}

}  // namespace
}  // namespace kelpo
