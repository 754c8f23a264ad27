// The import bar: the progress texts, when the button is active, and what a
// click starts.
#include "ui/import_bar.h"

#include <gtest/gtest.h>

#include "app/import_run.h"
#include "headless_ui.h"
#include "ui_world.h"

namespace kelpo {
namespace {
using testing::HeadlessUi;
using testing::UiWorld;

void show_progress(UiApp& app, ImportProgress value) {
  auto [sender, receiver] = make_watch_channel<ImportProgress>(std::move(value));
  app.import_progress = std::move(receiver);
}

TEST(ImportBar, ShowsEachProgressValueAndBlocksTheButtonWhileRunning) {
  struct Case {
    ImportProgress value;
    std::string text;  // "" = nothing drawn
    bool running;
  };
  const Case cases[] = {
      {progress::Idle{}, "", false},
      {progress::Starting{}, "Starting Import", true},
      {progress::FoundGames{12}, "Found 12 games to import", true},
      {progress::SearchingImages{}, "Searching for images", true},
      {progress::DownloadingImages{3}, "Downloading 3 images", true},
      {progress::Done{}, "Done importing games", false},
      {progress::Error{"disk {} full"}, "Error: disk {} full", false},
  };
  for (const Case& c : cases) {
    UiWorld world;
    HeadlessUi ui;
    show_progress(world.app, c.value);
    ui.frame(world.app);
    EXPECT_EQ(ui::import_progress_text(c.value), c.text);
    if (!c.text.empty()) {
      EXPECT_TRUE(ui.shows(c.text)) << c.text;
    }
    EXPECT_EQ(ui.redraw_requested(), c.running) << c.text << ": a running value keeps frames coming";
    ui.hover(world.app, "Import");
    EXPECT_TRUE(ui.shows(c.running ? "Waiting for sync to finish" : "Import your games into steam")) << c.text;
  }
}

// An import that wrote every shortcut but not the collections (a cloud file
// it cannot read stands in for a store that Steam holds) says it is done and,
// under that in red, what it wrote on standard error: a window has no console
// on Windows.
TEST(ImportBar, APartlyFailedImportShowsItsErrorLinesUnderDone) {
  UiWorld world;
  HeadlessUi ui;
  ImGui::GetIO().DisplaySize = ImVec2(640, 500);
  world.add_user("111", {testing::hand_made("Hand Made")});
  testing::write_file(world.steam / "userdata" / "111" / "config" / "cloudstorage" / "cloud-storage-namespace-1.json",
                      "not JSON");
  world.add_finished_scan("Epic", testing::games({"Sample Quest"}));
  world.app.settings.steam.create_collections = true;
  ui.frame(world.app);
  ::testing::internal::CaptureStderr();
  ui.click(world.app, "Import");
  world.app.runtime.reset();  // waits for the import task
  const std::string printed = ::testing::internal::GetCapturedStderr();

  const std::string line = "Could not write collections, make sure steam is shut down";
  EXPECT_NE(printed.find(line + "\n"), std::string::npos) << "still printed: " << printed;
  const ImportProgress value = world.app.import_progress.read();
  ASSERT_TRUE(std::holds_alternative<progress::Done>(value));
  EXPECT_EQ(std::get<progress::Done>(value).error_lines, std::vector<std::string>{line});

  ui.frame(world.app);
  const ui::ItemProbe::Item* done = ui.probe().find("Done importing games");
  const ui::ItemProbe::Item* shown = ui.probe().find(line);
  ASSERT_NE(done, nullptr);
  ASSERT_NE(shown, nullptr) << "the failure is not shown";
  for (const ui::ItemProbe::Item* part : ui.probe().all(line)) {
    EXPECT_GE(part->min.y, done->max.y) << "under Done: " << part->shown;
    EXPECT_LE(part->max.y, 500.f) << "on screen: " << part->shown;
  }
  const ui::ItemProbe::Item* button = ui.probe().find("Import");
  ASSERT_NE(button, nullptr);
  EXPECT_LE(button->max.y, done->min.y) << "the button stays above the texts";
}

TEST(ImportBar, ButtonWaitsForEveryScanAndForARunningImport) {
  UiWorld world;
  HeadlessUi ui;
  testing::FedScan epic = world.add_scan("Epic", LoadLoading{});
  world.add_finished_scan("GOG", fail("no Galaxy"));
  ui.frame(world.app);
  EXPECT_FALSE(ui::import_button_active(world.app));
  ui.click(world.app, "Import");
  EXPECT_FALSE(std::filesystem::exists(world.config / "config.toml")) << "a click on the inactive button";

  epic.send(Loaded<ScanResult>{testing::games({"Sample Quest"})});
  EXPECT_TRUE(ui::import_button_active(world.app));
  world.app.import_running->store(true);  // an import whose channel was replaced
  EXPECT_FALSE(ui::import_button_active(world.app));
  world.app.import_running->store(false);
}

TEST(ImportBar, ClickWritesTheSettingsAndImports) {
  UiWorld world;
  HeadlessUi ui;
  world.add_user("111", {testing::hand_made("Hand Made")});
  world.add_finished_scan("Epic", testing::games({"Sample Quest"}));
  world.app.settings.blacklisted_games = {42};
  ui.frame(world.app);
  ui.click(world.app, "Import");
  EXPECT_NE(testing::read_file(world.config / "config.toml").find("42"), std::string::npos);
  world.app.runtime.reset();  // waits for the import task
  EXPECT_EQ(world.app.import_progress.read(), ImportProgress(progress::Done{}));
  std::vector<std::string> names;
  for (const ShortcutRecord& record : world.shortcuts_of("111")) names.push_back(record.app_name);
  EXPECT_EQ(names, (std::vector<std::string>{"Hand Made", "Sample Quest"}));
  world.app.runtime = std::make_unique<Runtime>();
  ui.frame(world.app);
  EXPECT_TRUE(ui.shows("Done importing games"));
}

}  // namespace
}  // namespace kelpo
