// The import bar: the progress texts, when the button is active, and what a
// click starts.
#include "ui/import_bar.h"

#include <gtest/gtest.h>
#include <fmt/format.h>
#include <imgui_internal.h>

#include <map>
#include <string_view>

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

// The failure lines' own scrolling area in the side panel.
ImGuiWindow* failure_lines_area() {
  for (ImGuiWindow* window : GImGui->Windows) {
    if (std::string_view(window->Name).find("failure lines") != std::string_view::npos && window->Active) return window;
  }
  return nullptr;
}

// The logo, the menu and the button keep their place whatever the import
// shows under them; the failure lines scroll in an area of their own under
// "Done importing games", whose scroll bar lies beside the lines alone, and
// every line can be reached from the very frame the lines first show (no
// input is needed to learn their height).
TEST(ImportBar, TheMenuAndTheButtonKeepTheirPlaceAndTheLinesScrollBelowThem) {
  const char* steady[] = {"Import Games", "Settings", "Backup", "Disconnect", "Import"};
  std::vector<std::string> lines;
  for (int i = 0; i < 200; ++i) {
    lines.push_back(fmt::format("Error downloading /home/user/.steam/userdata/1/config/grid/{}p.png: HTTP status "
                                "404 for url (http://127.0.0.1:1/img/{}.png)",
                                3000000000u + i, i));
  }
  const std::string more = "and 60 more lines on standard error";
  for (ImVec2 size : {ImVec2(640, 500), ImVec2(1024, 768)}) {
    const std::string label = fmt::format("{}x{}", size.x, size.y);
    UiWorld world;
    HeadlessUi ui;
    ImGui::GetIO().DisplaySize = size;
    ui.frame(world.app);
    std::map<std::string, ui::ItemProbe::Item> before;
    for (const char* text : steady) {
      const ui::ItemProbe::Item* item = ui.probe().find(text);
      ASSERT_NE(item, nullptr) << label << ": " << text;
      before[text] = *item;
    }
    show_progress(world.app, progress::Done{lines, 60});
    ui.frame(world.app);

    auto same_place = [&](const char* when) {
      for (const char* text : steady) {
        const ui::ItemProbe::Item* item = ui.probe().find(text);
        ASSERT_NE(item, nullptr) << label << " " << when << ": " << text;
        EXPECT_EQ(item->min.x, before[text].min.x) << label << " " << when << ": " << text;
        EXPECT_EQ(item->min.y, before[text].min.y) << label << " " << when << ": " << text;
        EXPECT_EQ(item->max.x, before[text].max.x) << label << " " << when << ": " << text;
        EXPECT_EQ(item->max.y, before[text].max.y) << label << " " << when << ": " << text;
      }
    };
    same_place("with the lines");
    const ui::ItemProbe::Item* done = ui.probe().find("Done importing games");
    ASSERT_NE(done, nullptr) << label;
    ImGuiWindow* area = failure_lines_area();
    ASSERT_NE(area, nullptr) << label;
    const float side_width = area->ParentWindow->Size.x;
    EXPECT_GE(area->Pos.y, done->max.y) << label << ": the area lies under the texts, its scroll bar beside no control";
    EXPECT_LE(area->Pos.y + area->Size.y, size.y) << label;
    EXPECT_LE(area->Pos.x + area->Size.x, side_width) << label;
    EXPECT_FALSE(area->ParentWindow->ScrollbarY) << label << ": the panel itself does not scroll";
    EXPECT_TRUE(area->ScrollbarY) << label << ": the scroll bar shows in the first frame";
    EXPECT_GT(area->ScrollMax.y, 0.f) << label;
    const ui::ItemProbe::Item* first = ui.probe().find(lines.front());
    ASSERT_NE(first, nullptr) << label;
    EXPECT_GE(first->min.y, area->Pos.y) << label << ": the first line opens the area";

    // Scrolled to its end in the next frame, the last line shows whole in
    // the area.
    ImGui::SetScrollY(area, area->ScrollMax.y);
    ui.frame(world.app);
    area = failure_lines_area();
    ASSERT_NE(area, nullptr) << label;
    const std::vector<const ui::ItemProbe::Item*> last = ui.probe().all(more);
    ASSERT_FALSE(last.empty()) << label;
    EXPECT_GE(last.front()->min.y, area->Pos.y) << label;
    EXPECT_LE(last.back()->max.y, area->Pos.y + area->Size.y + 0.5f) << label << ": the last line is reached";
    same_place("scrolled to the end");
  }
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
