// Finding the Epic Games Launcher: registry first, then the default folders
// under the system drive, each fallback taken only when the earlier answer
// does not exist on disk.
#include "platforms/egs/locate_launcher.h"

#include <gtest/gtest.h>

#include "epic_fixture.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;
using testing::EpicFixture;
using testing::kEpicCommandKey;
using testing::kEpicDataKey;
using testing::write_file;

// The default Manifests folder, kept relative so that install_defaults and the expectations can
// both append it to the same drive folder.
const fs::path kDefaultManifests = fs::path("ProgramData") / "Epic" / "EpicGamesLauncher" / "Data" / "Manifests";
// The default launcher program under the system drive, also relative, so one constant serves both
// the file the test creates and the path it expects.
const fs::path kDefaultLauncher = fs::path("Program Files (x86)") / "Epic Games" / "Launcher" /
                                  "Portal" / "Binaries" / "Win64" / "EpicGamesLauncher.exe";

// Creates both default locations under `drive`. The Manifests folder is left empty, and the
// launcher is a two-byte file, which is enough for it to exist on disk.
void install_defaults(const fs::path& drive) {
  fs::create_directories(drive / kDefaultManifests);
  write_file(drive / kDefaultLauncher, "MZ");
}

// The two paths a successful search must report. A case with no Expected means the search must
// find nothing.
struct Expected {
  fs::path launcher;
  fs::path manifests;
};

TEST(LocateEpicLauncher, RegistryFirstThenDefaultFolders) {
  struct Case {
    const char* name;
    // Edits a freshly built fixture before the search. A no-op keeps the fixture's registry
    // answers, which the first case expects as Launcher/EpicGamesLauncher.exe and
    // EpicData/Manifests.
    void (*arrange)(EpicFixture&);
    std::optional<Expected> expected;  // relative to the fixture (the working folder)
  };
  const Case cases[] = {
      {"registry names both", [](EpicFixture&) {},
       Expected{"Launcher/EpicGamesLauncher.exe", "EpicData/Manifests"}},
      {"registry answers missing on disk: default folders",
       [](EpicFixture& epic) {
         // With both registry targets removed, each answer must fall back to its default folder.
         fs::remove_all(epic / "EpicData");
         fs::remove_all(epic / "Launcher");
         install_defaults(epic / "drive");
       },
       Expected{"drive" / kDefaultLauncher, "drive" / kDefaultManifests}},
      {"data folder without Manifests: default Manifests folder",
       [](EpicFixture& epic) {
         // Only the Manifests folder goes, so the registry launcher is kept while the manifests
         // fall back to the drive. This shows the two answers are chosen independently.
         fs::remove_all(epic.manifests());
         install_defaults(epic / "drive");
       },
       Expected{"Launcher/EpicGamesLauncher.exe", "drive" / kDefaultManifests}},
      {"empty registry: default folders",
       [](EpicFixture& epic) {
         epic.set_registry({});
         install_defaults(epic / "drive");
       },
       Expected{"drive" / kDefaultLauncher, "drive" / kDefaultManifests}},
      {"command shorter than five bytes",
       [](EpicFixture& epic) {
         // The command text "a %1" is four bytes, under the five this case needs, so no launcher
         // is taken from it. The data key still supplies EpicData.
         epic.set_registry({{kEpicDataKey, {{"AppDataPath", "EpicData"}}},
                            {kEpicCommandKey, {{"", "a %1"}}}});
         install_defaults(epic / "drive");
       },
       Expected{"drive" / kDefaultLauncher, "EpicData/Manifests"}},
      {"command cut inside a character at its start",
       [](EpicFixture& epic) {
         epic.set_registry({{kEpicDataKey, {{"AppDataPath", "EpicData"}}},
                            {kEpicCommandKey, {{"", "\xC3\xA9X/Launcher.exe\" %1"}}}});
         // A file is placed at the path a byte-wise cut of the command's start would give.
         // Expecting the default launcher shows that this cut path is not accepted.
         write_file(epic / "\xA9X" / "Launcher.exe", "MZ");
         install_defaults(epic / "drive");
       },
       Expected{"drive" / kDefaultLauncher, "EpicData/Manifests"}},
      {"command cut inside a character at its end",
       [](EpicFixture& epic) {
         epic.set_registry({{kEpicDataKey, {{"AppDataPath", "EpicData"}}},
                            {kEpicCommandKey, {{"", "\"X/Launcher.exe\xC3\xA9 %1"}}}});
         // Here the file sits at the name left by cutting the command's last character in half.
         // Again the default launcher must win, so the cut name is refused.
         write_file(epic / "X" / "Launcher.exe\xC3", "MZ");
         install_defaults(epic / "drive");
       },
       Expected{"drive" / kDefaultLauncher, "EpicData/Manifests"}},
      {"command names a missing program",
       [](EpicFixture& epic) {
         // The command still names Launcher/EpicGamesLauncher.exe, but the file is gone. Whether
         // the file exists, not the registry value, decides the launcher.
         fs::remove_all(epic / "Launcher");
         install_defaults(epic / "drive");
       },
       Expected{"drive" / kDefaultLauncher, "EpicData/Manifests"}},
      {"launcher but no Manifests folder anywhere",
       [](EpicFixture& epic) { fs::remove_all(epic.manifests()); }, std::nullopt},
      {"Manifests folder but no launcher anywhere",
       [](EpicFixture& epic) { fs::remove_all(epic / "Launcher"); }, std::nullopt},
      {"nothing installed", [](EpicFixture& epic) { epic.set_registry({}); }, std::nullopt},
  };
  for (const Case& c : cases) {
    // Each case gets its own fixture, so removals and registry edits never carry over to the next
    // case.
    EpicFixture epic;
    c.arrange(epic);
    const auto location = locate_epic_launcher();
    if (!c.expected) {
      EXPECT_FALSE(location) << c.name;
      continue;
    }
    ASSERT_TRUE(location) << c.name;
    // The registry's relative answers stay relative; the default folders
    // hang off SYSTEMDRIVE, which the fixture sets to its absolute "drive".
    const auto resolve = [&](const fs::path& p) {
      // Example: "drive/Program Files (x86)/…" starts with "drive", so it becomes root()/drive/….
      // "Launcher/EpicGamesLauncher.exe" starts otherwise and is compared exactly as written.
      return p.is_absolute() || p.begin()->string() != "drive" ? p : epic.root() / p;
    };
    EXPECT_EQ(location->launcher_path, resolve(c.expected->launcher)) << c.name;
    EXPECT_EQ(location->manifests_folder, resolve(c.expected->manifests)) << c.name;
    // In every case here compat_folder stays unset, whichever route found the paths.
    EXPECT_EQ(location->compat_folder, std::nullopt) << c.name;
  }
}

TEST(LocateEpicLauncher, UnsetSystemDriveMeansLowerCaseC) {
  EpicFixture epic(/*installed=*/false);
  // With SYSTEMDRIVE unset for this scope, and the fixture built with installed false, the only
  // launcher to find is the one created below under "c:".
  testing::ScopedEnv no_drive("SYSTEMDRIVE", std::nullopt);
  // "c:" followed by one separator is a relative folder named "c:" on this
  // system, found under the working folder.
  install_defaults(epic / "c:");
  const auto location = locate_epic_launcher();
  ASSERT_TRUE(location);
  // Compared as generic strings, so the expected text is "c:/" followed by the default path. This
  // shows the fallback drive is the lower-case "c:" joined by one separator.
  EXPECT_EQ(location->launcher_path.generic_string(), "c:/" + kDefaultLauncher.generic_string());
  EXPECT_EQ(location->manifests_folder.generic_string(),
            "c:/" + kDefaultManifests.generic_string());
}

}  // namespace
}  // namespace kelpo
