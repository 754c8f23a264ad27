// Every platform's settings panel through headless frames of the Settings
// page: each control changes its own platform's settings and nothing else.
#include <gtest/gtest.h>

#include "core/text.h"

#include "settings_world.h"

namespace kelpo {
namespace {
using testing::platform_of;
using testing::SettingsWorld;

// The switches are listed in the same order as app.platforms, so clicking switch i must change
// platform i and no other. The outer loop runs this from both starting states.
TEST(SettingsPanels, EachSwitchChangesOnlyItsOwnPlatform) {
  const char* switches[] = {"Import from Amazon",          "Import from Epic Games",
                            "Import from GoG Galaxy",      "Import from Itch.io",
                            "Import from Origin/EA Desktop", "Import from Ubisoft Connect",
                            "Import from Playnite",        "Import from Xbox",
                            "Import standalone games"};
  for (bool enabled : {false, true}) {
    for (std::size_t i = 0; i < std::size(switches); ++i) {
      // Each click gets a fresh world, so every switch starts from the same state.
      SettingsWorld world(enabled);
      const Settings settings_before = world.app.settings;
      // Each platform's settings are compared through their text form, so any change to a field
      // shows up.
      const auto before = testing::platform_texts(world.app.platforms);
      world.click(switches[i]);
      const auto after = testing::platform_texts(world.app.platforms);
      for (std::size_t j = 0; j < after.size(); ++j) {
        // A platform differs from its earlier text only when it is the clicked switch's own.
        EXPECT_EQ(after[j] != before[j], i == j) << switches[i] << " changed platform " << j;
      }
      EXPECT_EQ(world.app.platforms[i]->is_enabled(), !enabled) << switches[i];
      // Platform switches live in the platforms, so Settings must compare equal to its copy from
      // before the click.
      EXPECT_EQ(world.app.settings, settings_before) << switches[i];
      EXPECT_TRUE(world.app.settings_unsaved) << switches[i];
    }
  }
}

// A switched-off platform shows its heading and switch only.
TEST(SettingsPanels, SwitchedOffPanelsShowOnlyTheirSwitch) {
  // These rows belong to the GoG, Itch, Playnite, Standalone and Epic panels, one or two each.
  const char* rows[] = {"GoG Galaxy Folder: ", "Itch.io Folder: ", "Only import installed games",
                        "Recursively imports .exe files whose names match an ancestor folder name.",
                        "Force games to launch through Epic Launcher"};
  for (bool enabled : {false, true}) {
    SettingsWorld world(enabled);
    for (const char* row : rows) EXPECT_EQ(world.ui.shows(row), enabled) << row;
  }
}

TEST(GogPanel, TheFolderFieldSetsTheLocationAndEmptyingItGoesBackToTheDefault) {
  SettingsWorld world(true);
  auto& gog = platform_of<GogPlatform>(world.app);
  // The typed path is stored at once, without leaving the field.
  world.type_into("GoG Galaxy Folder", "D:\\Galaxy");
  EXPECT_EQ(gog.settings().location, "D:\\Galaxy");
  world.frame();
  // The folder does not exist, so the panel points that out.
  EXPECT_TRUE(world.ui.shows("There is no folder at this path"));
  world.clear_field("GoG Galaxy Folder");
  // Emptying the field unsets the location rather than storing an empty string.
  EXPECT_FALSE(gog.settings().location) << "an empty folder would make every scan fail";
  world.leave_field();
  // With no location there is no path to check, so the notice goes away.
  EXPECT_FALSE(world.ui.shows("There is no folder at this path"));
}

TEST(ItchPanel, FolderFieldAndReset) {
  SettingsWorld world(true);
  auto& itch = platform_of<ItchPlatform>(world.app);
  // Reset is offered only while a location is set, and none is at first.
  EXPECT_FALSE(world.ui.shows("Reset"));
  world.type_into("Itch.io Folder", "x");
  EXPECT_EQ(itch.settings().location, "x");
  world.leave_field();
  ASSERT_TRUE(world.ui.shows("Reset"));
  world.ui.hover(world.app, "Reset");
  EXPECT_TRUE(world.ui.shows("Reset the itch path, let Kelpo guess again"));
  world.click("Reset");
  // Reset unsets the location; the button is gone from the next frame on.
  EXPECT_FALSE(itch.settings().location);
  world.frame();
  EXPECT_FALSE(world.ui.shows("Reset"));
}

TEST(PlaynitePanel, PortablePathShowsOnlyForThePortableVersion) {
  SettingsWorld world(true);
  auto& playnite = platform_of<PlaynitePlatform>(world.app);
  EXPECT_FALSE(world.ui.shows("Path to portalbe Playnite.DesktopApp.exe file"));
  // The click turning installed_only off shows that it starts on in this world.
  world.click("Only import installed games");
  EXPECT_FALSE(playnite.settings().installed_only);
  world.click("Use Playnite Portable Version");
  EXPECT_TRUE(playnite.settings().use_portalbe_version);
  // A frame is needed before the portable path row, which depends on the new setting, is drawn.
  world.frame();
  ASSERT_TRUE(world.ui.shows("Path to portalbe Playnite.DesktopApp.exe file"));
  const std::filesystem::path program = world.dir / "Playnite.DesktopApp.exe";
  // The field is found by part of its label.
  world.type_into("Playnite.DesktopApp.exe", program.string());
  EXPECT_EQ(playnite.settings().portable_launcher_path, program.string());
  world.frame();
  EXPECT_TRUE(world.ui.shows("There is no file at this path"));
  // Only an existing file satisfies this check, unlike the folder fields.
  testing::write_file(program, "MZ");
  world.frame();
  EXPECT_FALSE(world.ui.shows("There is no file at this path"));
}

// Builds a manifest entry whose ids derive from name. For "Fortnite": namespace "ns", item id
// "Fortnite-id", app name "FortniteApp".
ManifestItem manifest(std::string name) {
  ManifestItem item;
  item.display_name = name;
  item.catalog_namespace = "ns";
  item.catalog_item_id = name + "-id";
  item.app_name = name + "App";
  return item;
}

TEST(EpicPanel, TickingForcesAGameByKeyAndUntickingRemovesBothForms) {
  SettingsWorld world(true);
  auto& epic = platform_of<EpicPlatform>(world.app);
  // Filling the manifest cache directly means no lookup is run for the game list.
  epic.manifest_cache() = std::vector<ManifestItem>{manifest("Fortnite"), manifest("Hades")};
  // Hades is listed by its display name, not its key.
  epic.settings().safe_launch = {"Hades"};
  world.frame();
  // The section's heading counts the one listed game. Clicking it opens the list.
  world.click("One game forced to launch through Epic Launcher");  // opens the section
  ASSERT_TRUE(world.ui.shows("Fortnite"));
  world.click("Fortnite");
  // A ticked game is stored by key: namespace, item id and app name joined by '-', giving
  // "ns-Fortnite-id-FortniteApp". It is appended after the existing entry.
  EXPECT_EQ(epic.settings().safe_launch, (std::vector<std::string>{"Hades", "ns-Fortnite-id-FortniteApp"}));
  world.frame();
  EXPECT_TRUE(world.ui.shows("2 games forced to launch through Epic Launcher")) << "the section stays open";
  // Hades shows as ticked because its display name is listed. Unticking removes that entry.
  world.click("Hades");
  EXPECT_EQ(epic.settings().safe_launch, std::vector<std::string>{"ns-Fortnite-id-FortniteApp"})
      << "the display name counted as the game's entry";
  EXPECT_TRUE(world.app.settings_unsaved);
}

TEST(EpicPanel, AFailedLookupShowsTheSectionWithoutGames) {
  SettingsWorld world(true);
  // Both lookups are pointed at paths that do not exist, so the game list can only come up empty.
  testing::ScopedEnv drive("SYSTEMDRIVE", (world.dir / "nowhere").string());
  testing::ScopedEnv registry("KELPO_WINDOWS_REGISTRY", (world.dir / "none.reg").string());
  auto& epic = platform_of<EpicPlatform>(world.app);
  world.click("Force games to launch through Epic Launcher");
  world.frame();
  // After the failed lookup the cache is set to an empty list, not left unset.
  ASSERT_TRUE(epic.manifest_cache());
  EXPECT_TRUE(epic.manifest_cache()->empty());
  EXPECT_TRUE(world.ui.shows(
      "Some games must be started from the Epic Launcher, select those games below and Kelpo will create "
      "shortcuts that opens the games through the Epic Launcher."));
}

// A small tree: two games whose executables match no folder name, one with
// two candidates.
struct StandaloneGames {
  // Every candidate and selection path in the tests lies under this root.
  std::filesystem::path root;
  explicit StandaloneGames(const std::filesystem::path& dir) : root(dir / "Games") {
    // DS2.exe and alpha/beta.exe match no folder name, so they are candidates. Matched.exe matches
    // its folder, so it is not: three candidates in two game folders.
    for (const char* file : {"Death Stranding 2/DS2.exe", "Foo/Binaries/alpha.exe", "Foo/Binaries/beta.exe",
                             "Matched/Matched.exe"}) {
      testing::write_file(root / file, "MZ");
    }
  }
  // The path of `file` ("/"-separated) with the system's separators, as a scan gives it.
  std::string exe(const char* file) const { return path_text((root / file).make_preferred()); }
};

TEST(StandalonePanel, FoldersCandidatesFilterAndSelections) {
  SettingsWorld world(true);
  const StandaloneGames games(world.dir.path());
  auto& standalone = platform_of<StandalonePlatform>(world.app);

  // Add a folder (trimmed), twice: the second time nothing happens.
  world.type_into("New folder", " " + path_text(games.root) + " ");
  world.click("Add folder");
  EXPECT_EQ(standalone.settings().scan_directories, std::vector<std::string>{path_text(games.root)});
  // A successful add empties the new-folder entry.
  EXPECT_TRUE(standalone.folder_entry().empty());
  EXPECT_TRUE(world.app.settings_unsaved);

  // The added folder's row pushes the scan button down, so a fresh frame is needed before clicking
  // it.
  world.frame();  // the new folder's row moves what is below it
  world.click("Find unmatched executables");
  world.frame();
  // A failed scan's message is reported before the assertion below stops the test.
  if (const auto* failed = std::get_if<CandidatesFailed>(&standalone.candidate_state())) {
    ADD_FAILURE() << failed->message;
  }
  ASSERT_TRUE(std::holds_alternative<CandidatesFound>(standalone.candidate_state()));
  // Candidates alpha, beta and DS2 lie in Foo and "Death Stranding 2"; Matched.exe is not counted.
  EXPECT_TRUE(world.ui.shows("3 candidates in 2 game folders; 0 selected"));
  EXPECT_TRUE(world.ui.shows("Refresh candidates"));
  EXPECT_TRUE(world.ui.shows("Foo — 2 candidates")) << "fewer than five folders start open";

  // Choosing one executable, then the other of the same game.
  world.click("alpha.exe");
  EXPECT_EQ(standalone.settings().selected_executables,
            std::vector<std::string>{games.exe("Foo/Binaries/alpha.exe")});
  world.frame();
  EXPECT_TRUE(world.ui.shows("Foo — selected: alpha.exe"));
  // beta takes alpha's place, so a game keeps at most one selected executable. DS2 adds a second
  // game's selection.
  world.click("beta.exe");
  world.click("DS2.exe");
  EXPECT_EQ(standalone.settings().selected_executables,
            (std::vector<std::string>{games.exe("Foo/Binaries/beta.exe"), games.exe("Death Stranding 2/DS2.exe")}));
  world.frame();
  EXPECT_TRUE(world.ui.shows("3 candidates in 2 game folders; 2 selected"));

  // The filter narrows the view; the counts follow it.
  world.type_into("Filter", "ds2");
  world.frame();
  EXPECT_TRUE(world.ui.shows("1 candidate in 1 game folder; 2 selected"));
  EXPECT_FALSE(world.ui.shows("beta.exe"));
  world.type_into("Filter", "zzz");
  world.frame();
  EXPECT_TRUE(world.ui.shows("0 candidates in 0 game folders; 2 selected"));
  EXPECT_TRUE(world.ui.shows("No candidates match the filter"));
  world.clear_field("Filter");
  world.leave_field();

  // Clearing one game keeps the other's choice; "Clear all" empties the list.
  world.click("Clear selection for this game");
  EXPECT_EQ(standalone.settings().selected_executables.size(), 1u);
  world.frame();
  world.click("Clear all selections");
  EXPECT_TRUE(standalone.settings().selected_executables.empty());
  world.frame();
  // The clear-all button is drawn only while something is selected.
  EXPECT_FALSE(world.ui.shows("Clear all selections"));

  // Removing the folder forgets the candidates.
  world.click("Remove");
  EXPECT_TRUE(standalone.settings().scan_directories.empty());
  world.frame();
  EXPECT_TRUE(std::holds_alternative<CandidatesNotScanned>(standalone.candidate_state()));
  EXPECT_TRUE(world.ui.shows("Find unmatched executables"));
}

// At the window's smallest width the folder fields give way to their
// buttons: "Remove" and "Add folder" (and Itch's "Reset") lie whole inside
// the page, beside their fields and clear of them. Enter in the new folder's
// field adds it as the button does; the folder can then be removed.
TEST(StandalonePanel, FoldersCanBeAddedAndRemovedAt640Wide) {
  SettingsWorld world(true);
  const StandaloneGames games(world.dir.path());
  auto& standalone = platform_of<StandalonePlatform>(world.app);
  auto& itch = platform_of<ItchPlatform>(world.app);
  // 640 is the width under test. The tall height leaves room for every panel.
  ImGui::GetIO().DisplaySize = ImVec2(640, 6000);
  world.frame();
  world.frame();

  world.type_into("New folder", path_text(games.root));
  // Enter in the field adds the folder without the button and clears the entry.
  world.ui.press_key(world.app, ImGuiKey_Enter);
  EXPECT_EQ(standalone.settings().scan_directories, std::vector<std::string>{path_text(games.root)});
  EXPECT_TRUE(standalone.folder_entry().empty());
  EXPECT_TRUE(world.app.settings_unsaved);
  // An Itch location is set so its Reset button is drawn for measuring.
  itch.settings().location = "/games/itch";
  world.ui.rest(world.app);
  world.frame();

  struct Row {
    const char* field;
    const char* button;
  };
  const Row rows[] = {{"Folder entry", "Remove"}, {"New folder", "Add folder"}, {"Itch.io Folder", "Reset"}};
  for (const Row& row : rows) {
    const ui::ItemProbe::Item* field = world.ui.probe().find(row.field);
    const ui::ItemProbe::Item* button = world.ui.probe().find(row.button);
    ASSERT_NE(field, nullptr) << row.field;
    ASSERT_NE(button, nullptr) << row.button;
    EXPECT_EQ(button->shown, row.button) << "the caption is whole";
    EXPECT_GE(button->min.x, 216.f) << row.button << ": inside the page";
    EXPECT_LE(button->max.x, 640.f) << row.button << ": inside the page";
    // The field's right edge must not pass the button's left edge.
    EXPECT_LE(field->max.x, button->min.x) << row.field << " overlaps " << row.button;
    // A vertical offset smaller than the field's height puts the button on the field's row.
    EXPECT_LT(std::abs(field->min.y - button->min.y), field->max.y - field->min.y) << row.button << " on its field's row";
    EXPECT_GE(field->max.x - field->min.x, 100.f) << row.field << " keeps room to type";
  }

  world.click("Remove");
  EXPECT_TRUE(standalone.settings().scan_directories.empty());
}

// The candidates' paths break only after their separators, as the
// Disconnect page's paths do: a folder or file name with blanks in it stays
// on one line.
TEST(StandalonePanel, CandidatePathsBreakAfterSeparatorsOnly) {
  SettingsWorld world(true);
  const std::filesystem::path root = world.dir.path() / "Games";
  const std::string folder = "A Game With A Long Folder Name";
  const std::string exe = "The Main Program Of The Game.exe";
  // The folder and file names contain spaces, so a break at any blank would split them.
  testing::write_file(root / folder / "Binaries" / "Win64" / exe, "MZ");
  auto& standalone = platform_of<StandalonePlatform>(world.app);
  standalone.settings().scan_directories = {path_text(root)};
  // At 640 wide this path must wrap, which the assertion below requires.
  ImGui::GetIO().DisplaySize = ImVec2(640, 6000);
  world.frame();
  world.click("Find unmatched executables");
  world.frame();
  const std::string path = path_text((root / folder / "Binaries" / "Win64" / exe).make_preferred());
  // Each item that carries a piece of the path is one of its drawn lines, in order.
  const std::vector<const ui::ItemProbe::Item*> parts = world.ui.probe().all(path);
  ASSERT_GT(parts.size(), 1u) << "the path is broken into lines at 640 wide";
  const std::string separator(1, static_cast<char>(std::filesystem::path::preferred_separator));
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    joined += parts[i]->shown;
    if (i + 1 < parts.size()) {
      // Every line but the last must end with the separator, so breaks fall only after one.
      EXPECT_TRUE(parts[i]->shown.ends_with(separator)) << "line " << i << ": " << parts[i]->shown;
    }
  }
  // Joining the shown lines must give the whole path back, with nothing dropped or added at the
  // breaks.
  EXPECT_EQ(joined, path) << "nothing is lost at the breaks";
}

TEST(StandalonePanel, AFailedScanIsShownAndAMissingFolderPointedOut) {
  SettingsWorld world(true);
  auto& standalone = platform_of<StandalonePlatform>(world.app);
  // With no folders configured, the scan fails and the page shows why.
  world.click("Find unmatched executables");
  world.frame();
  EXPECT_TRUE(world.ui.shows("No standalone scan directories configured"));

  // The folder is set directly and does not exist, so the next frame points that out.
  standalone.settings().scan_directories = {(world.dir / "gone").string()};
  world.frame();
  EXPECT_TRUE(world.ui.shows("There is no folder at this path"));
  // Typing into the folder's entry edits the first folder in the list.
  world.type_into("Folder entry", "x");
  EXPECT_NE(standalone.settings().scan_directories[0], (world.dir / "gone").string());
  EXPECT_TRUE(std::holds_alternative<CandidatesNotScanned>(standalone.candidate_state()))
      << "editing a folder forgets the last scan";
}

}  // namespace
}  // namespace kelpo
