// The Images page through real ImGui frames without a window, against a
// SteamGridDB stand-in on loopback whose images are real pictures.
#include "ui/images/images_page.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../headless_ui.h"
#include "../ui_world.h"
#include "images_server.h"
#include "settings/settings.h"
#include "ui/style.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;
using testing::HeadlessUi;

struct ImagesWorld : testing::UiWorld {
  testing::ImagesServer api;
  testing::ScopedEnv api_base{"KELPO_STEAMGRIDDB_URL", api.base()};
  HeadlessUi ui;
  ui::PictureCache pictures{nullptr};
  ShortcutRecord portal = testing::hand_made("Portal");

  ImagesWorld() {
    ui::services().picture_cache = &pictures;
    ImGui::GetIO().DisplaySize = ImVec2(1400, 1600);  // the whole overview in view
    app.settings.steamgrid_db.auth_key = "key";
    app.page = MenuPage::Images;
    api.games["Portal"] = {{11, "Portal"}, {12, "Portal 2"}};
    api.listings["grids"] = {{"image/png", {200, 0, 0}}, {"image/jpeg", {0, 0, 200}}, {"image/webp", {0, 200, 0}}};
    add_user("42", {testing::hand_made("b"), portal, testing::hand_made("B"), testing::hand_made("a")});
  }
  fs::path user_folder() const { return steam / "userdata" / "42"; }
  fs::path grid() const { return user_folder() / "config" / "grid"; }

  // Draws frames until `done` holds (a stuck task fails the test, not the run).
  template <typename Done>
  bool pump(Done done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < give_up) {
      ui.frame(app);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  ImagePageState& page() { return app.image_page; }
  // Lets every picture in view finish loading, so the layout holds still.
  void settle() {
    ASSERT_TRUE(pump([&] { return !pictures.loading(); }));
    ui.frame(app);
  }
  void click(std::string_view text) {
    settle();
    ui.click(app, text);
  }

  // Opens Portal's overview with its SteamGridDB id found.
  void open_portal() {
    ui.frame(app);
    ui.frame(app);
    settle();
    ::testing::internal::CaptureStdout();
    ui.click(app, "Portal");
    const bool found = pump([&] { return page().grid_id.has_value(); });
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(found) << out;
    ASSERT_EQ(page().grid_id, 11u);
  }
};

// The central panel adds no heading above the page: its top row is the
// first thing in the panel.
TEST(ImagesPage, HasNoHeadingOfItsOwn) {
  ImagesWorld world;
  world.ui.frame(world.app);
  world.settle();
  EXPECT_EQ(world.ui.probe().find("Images", 1), nullptr) << "the menu entry is the only Images";
  const ui::ItemProbe::Item* top_row = world.ui.probe().find("Images for shortcuts");
  ASSERT_NE(top_row, nullptr);
  EXPECT_FLOAT_EQ(top_row->min.y, ui::kelpo_style().WindowPadding.y);
}

// Whatever the code around it pushed, the page draws with the window's style:
// the same layout, and none of the pushed colour.
TEST(ImagesPage, DrawsWithTheWindowsStyleWhateverSurroundsIt) {
  ImagesWorld world;
  world.ui.frame(world.app);
  world.settle();  // the user is chosen and the shortcuts are listed
  const ImU32 pushed_colour = IM_COL32(0, 255, 0, 255);
  auto draw_body = [&](bool surrounding_changes) {
    world.ui.frame([&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
      ImGui::Begin("##page");
      if (surrounding_changes) {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
        ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 9.f);
        ImGui::PushStyleColor(ImGuiCol_Button, pushed_colour);
        ImGui::PushStyleColor(ImGuiCol_Button, pushed_colour);
      }
      (void)ui::images_page_body(world.app);
      if (surrounding_changes) {
        ImGui::PopStyleColor(2);
        ImGui::PopStyleVar(2);
      }
      ImGui::End();
    });
    const ui::ItemProbe::Item* button = world.ui.probe().find("Download images for all games");
    EXPECT_NE(button, nullptr);
    bool colour_used = false;
    const ImDrawData* drawn = ImGui::GetDrawData();
    for (int i = 0; i < drawn->CmdListsCount; ++i) {
      for (const ImDrawVert& vertex : drawn->CmdLists[i]->VtxBuffer) {
        colour_used = colour_used || vertex.col == pushed_colour;
      }
    }
    return std::pair(button ? button->min : ImVec2(-1, -1), colour_used);
  };
  const auto [plain_at, plain_colour] = draw_body(false);
  const auto [changed_at, changed_colour] = draw_body(true);
  EXPECT_FALSE(plain_colour);
  EXPECT_FALSE(changed_colour) << "the surrounding button colour reached the page";
  EXPECT_EQ(changed_at.x, plain_at.x);
  EXPECT_EQ(changed_at.y, plain_at.y) << "the surrounding spacing reached the page";
  EXPECT_EQ(ImGui::GetStyle().ItemSpacing.y, ui::kItemSpacing) << "every push is popped";
}

TEST(ImagesPage, SelectsTheOnlyUserAndListsShortcutsByNameBytes) {
  ImagesWorld world;
  world.ui.frame(world.app);
  world.ui.frame(world.app);
  ASSERT_TRUE(world.page().selected_user);
  EXPECT_EQ(world.page().selected_user->user_id, "42");
  EXPECT_FALSE(world.ui.shows("Steam user id: 42"));  // one user: no combo box
  EXPECT_TRUE(world.ui.shows("Images for shortcuts"));
  std::vector<std::string> names;
  for (const auto& shortcut : *world.page().user_shortcuts) names.push_back(shortcut.app_name);
  EXPECT_EQ(names, (std::vector<std::string>{"B", "Portal", "a", "b"}));
  // Cells come in that order, left to right.
  EXPECT_LT(world.ui.centre_of("B").x, world.ui.centre_of("Portal").x);
  EXPECT_TRUE(world.ui.shows("Download images for all games"));
}

TEST(ImagesPage, PickingACandidateReplacesTheKindsFileAndShowsTheNewPicture) {
  ImagesWorld world;
  const std::uint32_t id = world.portal.app_id;
  const fs::path old_png = world.grid() / fmt::format("{}p.png", id);
  testing::write_file(old_png, testing::png_bytes(4, 6, testing::solid(4, 6, {9, 9, 9})));
  world.open_portal();
  EXPECT_TRUE(world.ui.shows("Portal"));
  for (const char* kind : {"Hero", "Grid", "Wide Grid", "Logo", "Big Picture", "Icon"}) {
    EXPECT_TRUE(world.ui.shows(kind)) << kind;
  }
  ASSERT_TRUE(world.pump([&] { return world.pictures.decoded_file(old_png, 300) != nullptr; }));

  world.click("Grid");
  EXPECT_EQ(world.page().selected_image_type, ImageKind::Grid);
  ASSERT_TRUE(world.pump([&] { return world.ui.shows("candidate 2"); }));
  EXPECT_EQ(world.api.targets_from("/api/v2/grids/"), std::vector<std::string>{"/api/v2/grids/game/11?nsfw=false"});
  // The thumbnails come from the server and are real pictures.
  ASSERT_TRUE(world.pump([&] {
    return world.pictures.decoded(world.api.base() + "/thumb/1.jpg", 225) != nullptr;
  }));

  ::testing::internal::CaptureStdout();
  world.click("candidate 1");
  EXPECT_FALSE(world.page().selected_image_type);
  const fs::path new_jpg = world.grid() / fmt::format("{}p.jpg", id);
  ASSERT_TRUE(world.pump([&] { return world.page().picks->running.load() == 0 && fs::exists(new_jpg); }));
  world.ui.frame(world.app);
  (void)::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(fs::exists(old_png));
  // The overview now shows the new file, read from disk.
  ASSERT_TRUE(world.pump([&] { return world.pictures.decoded_file(new_jpg, 300) != nullptr; }));
  EXPECT_EQ(world.pictures.decoded_file(new_jpg, 300)->width(), 80);
}

TEST(ImagesPage, AFailedPickKeepsTheCurrentImage) {
  ImagesWorld world;
  world.api.broken_images = true;
  const fs::path old_png = world.grid() / fmt::format("{}p.png", world.portal.app_id);
  testing::write_file(old_png, "current");
  world.open_portal();
  world.click("Grid");
  ASSERT_TRUE(world.pump([&] { return world.ui.shows("candidate 0"); }));
  ::testing::internal::CaptureStdout();
  world.click("candidate 1");
  ASSERT_TRUE(world.pump([&] { return world.page().picks->finished.load() == 1; }));
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("not a picture"), std::string::npos) << out;
  EXPECT_EQ(testing::read_file(old_png), "current");
}

// A pick whose download fails goes back to the kind's candidates and says
// why above them, in one line in a user's words; the line goes with "Back".
TEST(ImagesPage, AFailedPickSaysSoAboveTheCandidates) {
  ImagesWorld world;
  world.api.missing_images = true;
  world.open_portal();
  world.click("Grid");
  ASSERT_TRUE(world.pump([&] { return world.ui.shows("candidate 2"); }));
  ::testing::internal::CaptureStdout();
  world.click("candidate 1");
  EXPECT_FALSE(world.page().selected_image_type) << "the pick goes back to the overview while it downloads";
  const std::string line =
      fmt::format("Could not download the picked Grid image: HTTP status 404 for url ({}/img/1.jpg)", world.api.base());
  const bool said = world.pump([&] { return world.ui.shows(line) && world.ui.shows("candidate 2"); });
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(said) << out;
  EXPECT_EQ(world.page().selected_image_type, ImageKind::Grid);
  EXPECT_NE(out.find("Error downloading "), std::string::npos) << "still printed: " << out;
  world.settle();
  const std::vector<const ui::ItemProbe::Item*> parts = world.ui.probe().all(line);
  ASSERT_FALSE(parts.empty());
  for (const char* candidate : {"candidate 0", "candidate 1", "candidate 2"}) {
    const ui::ItemProbe::Item* picture = world.ui.probe().find(candidate);
    ASSERT_NE(picture, nullptr) << candidate;
    EXPECT_LE(parts.back()->max.y, picture->min.y) << "above " << candidate;
  }

  world.click("Back");
  world.ui.frame(world.app);
  world.click("Grid");
  world.ui.frame(world.app);
  EXPECT_FALSE(world.ui.shows(line)) << "the line went with Back";
}

// "Download images for all games" tells on the page how it ended: how many
// images were written and how many failed, and each failure in red, naming
// its game and kind, for as long as the page is open. The Import Games page
// says nothing of it: no import ran.
TEST(ImagesPage, DownloadForAllGamesTellsHowItEndedUnderItsButton) {
  ImagesWorld world;
  world.app.settings.steamgrid_db.enabled = true;
  world.api.missing_images = true;
  for (const char* segment : {"heroes", "logos", "icons"}) world.api.listings[segment] = {{"image/png", {9, 9, 9}}};
  world.ui.frame(world.app);
  world.settle();
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  world.click("Download images for all games");
  const std::string summary = "Done downloading images: 0 downloaded, 5 failed";
  const bool told = world.pump([&] { return world.ui.shows(summary); });
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(told) << out << err;
  // Portal's kinds: the first image of each listing, lost.
  for (const char* kind : {"Hero", "Grid", "Wide Grid", "Logo", "Icon"}) {
    const std::string line =
        fmt::format("Could not download the {} image for Portal: HTTP status 404 for url ({}/img/0.png)", kind,
                    world.api.base());
    const ui::ItemProbe::Item* item = world.ui.probe().find(line);
    ASSERT_NE(item, nullptr) << line;
    EXPECT_GT(item->min.y, world.ui.probe().find(summary)->max.y - 1) << "under the summary: " << line;
    EXPECT_LE(item->max.y, ImGui::GetIO().DisplaySize.y) << "in view: " << line;
  }
  EXPECT_NE(out.find("Error downloading "), std::string::npos) << "standard output keeps its sentence: " << out;
  EXPECT_LT(world.ui.probe().find("Download images for all games")->max.y, world.ui.probe().find(summary)->min.y)
      << "the button stays, above the outcome";

  // Still there after a game was opened and closed again.
  world.click("Portal");
  world.click("Back");
  world.ui.frame(world.app);
  EXPECT_TRUE(world.ui.shows(summary));

  world.ui.click(world.app, "Import Games");
  world.ui.frame(world.app);
  ASSERT_EQ(world.app.page, MenuPage::ImportGames);
  EXPECT_FALSE(world.ui.shows("Done importing games"));
  for (const ui::ItemProbe::Item& item : world.ui.probe().items) {
    EXPECT_FALSE(item.text.starts_with("Could not download")) << "on Import Games: " << item.text;
  }

  // Leaving the page after the run ended lets its outcome go.
  world.ui.click(world.app, "Images");
  world.ui.frame(world.app);
  EXPECT_TRUE(world.ui.shows("Download images for all games"));
  EXPECT_FALSE(world.ui.shows(summary));
}

// At the smallest window the candidates stand in one column, past the
// bottom: the failure of a pick made far down is in view without scrolling.
TEST(ImagesPage, AFailedPickIsInViewAtTheSmallestWindow) {
  ImagesWorld world;
  world.api.missing_images = true;
  // Thumbnails as large as the page shows them: 225 x 337 each.
  for (testing::Rgba colour : {testing::Rgba{200, 0, 0}, testing::Rgba{0, 0, 200}, testing::Rgba{0, 200, 0}}) {
    world.api.listings["heroes"].push_back(
        {"image/png", colour, testing::ImagesServer::picture("image/png", 300, 450, colour)});
  }
  ImGui::GetIO().DisplaySize = ImVec2(640, 500);
  world.open_portal();
  world.click("Hero");
  ASSERT_TRUE(world.pump([&] { return world.ui.shows("candidate 2"); }));
  world.settle();
  ASSERT_GT(world.ui.probe().find("candidate 2")->min.y, 500.f) << "one column, the last out of view";
  // The wheel over the candidates, down to the last.
  ImGui::GetIO().MousePos = ImVec2(400, 300);
  for (int i = 0; i < 40 && world.ui.probe().find("candidate 2")->max.y > 500.f; ++i) {
    ImGui::GetIO().MouseWheel = -1.f;
    world.ui.frame(world.app);
  }
  world.ui.frame(world.app);
  const ui::ItemProbe::Item* last = world.ui.probe().find("candidate 2");
  ASSERT_LE(last->max.y, 500.f);
  ::testing::internal::CaptureStdout();
  world.ui.click(world.app, "candidate 2");
  const std::string line =
      fmt::format("Could not download the picked Hero image: HTTP status 404 for url ({}/img/2.png)", world.api.base());
  const bool said = world.pump([&] { return world.ui.shows(line); });
  (void)::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(said);
  world.settle();
  const std::vector<const ui::ItemProbe::Item*> parts = world.ui.probe().all(line);
  ASSERT_FALSE(parts.empty());
  for (const ui::ItemProbe::Item* part : parts) {
    EXPECT_GE(part->min.y, 0.f);
    EXPECT_LE(part->max.y, 500.f) << "in view without scrolling";
    EXPECT_GE(part->min.x, 216.f) << "in the central panel";
    EXPECT_LE(part->max.x, 640.f);
  }
}

TEST(ImagesPage, ClearAndStopDownloadingDeleteTheKindAndSetOrLiftTheBan) {
  ImagesWorld world;
  const std::uint32_t id = world.portal.app_id;
  const std::string ban = fmt::format("{}-Wide Grid", id);
  for (const char* ext : {"png", "webp"}) testing::write_file(world.grid() / fmt::format("{}.{}", id, ext), "x");
  testing::write_file(world.grid() / fmt::format("{}p.png", id), "grid stays");
  world.open_portal();

  struct Step {
    const char* button;
    bool banned;
  };
  for (const Step& step : {Step{"Stop downloading this image?", true}, Step{"Clear image?", false}}) {
    world.click("Wide Grid");
    world.ui.frame(world.app);
    ASSERT_TRUE(world.ui.shows(step.button));
    world.click(step.button);
    const auto& banned = world.app.settings.steamgrid_db.banned_images;
    EXPECT_EQ(std::count(banned.begin(), banned.end(), ban), step.banned ? 1 : 0) << step.button;
    EXPECT_FALSE(world.page().selected_image_type) << step.button;
    world.ui.frame(world.app);
    EXPECT_TRUE(world.ui.shows("Click here if the images are for a wrong game")) << step.button;
    EXPECT_FALSE(fs::exists(world.grid() / fmt::format("{}.png", id)));
    EXPECT_FALSE(fs::exists(world.grid() / fmt::format("{}.webp", id)));
  }
  EXPECT_EQ(testing::read_file(world.grid() / fmt::format("{}p.png", id)), "grid stays");
}

TEST(ImagesPage, CorrectingTheMatchStoresTheChosenGameAndClosesTheResults) {
  ImagesWorld world;
  world.open_portal();
  world.click("Click here if the images are for a wrong game");
  ASSERT_TRUE(world.pump([&] { return world.ui.shows("Portal 2"); }));
  EXPECT_TRUE(world.ui.shows("SteamGridDB ID"));
  world.click("Portal 2");
  EXPECT_EQ(world.page().grid_id, 12u);
  for (int i = 0; i < 3; ++i) world.ui.frame(world.app);
  EXPECT_FALSE(world.ui.shows("Portal 2"));
  EXPECT_TRUE(world.ui.shows("Click here if the images are for a wrong game"));
  EXPECT_EQ(testing::read_file(world.config / "cache.json"),
            fmt::format(R"({{"{}":["Portal",12]}})", world.portal.app_id));

  // Typing a number into the id field applies it at once; a letter does nothing.
  world.click("Click here if the images are for a wrong game");
  ASSERT_TRUE(world.pump([&] { return world.ui.shows("SteamGridDB ID field"); }));
  world.click("SteamGridDB ID field");
  world.ui.type(world.app, "x");
  EXPECT_EQ(world.page().grid_id, 12u);
  world.ui.type(world.app, "7");
  EXPECT_EQ(world.page().grid_id, 127u);
  EXPECT_FALSE(world.page().possible_games);
}

TEST(ImagesPage, AGameSteamGridDbDoesNotKnowSaysSoInsteadOfSpinning) {
  ImagesWorld world;
  world.api.games.clear();
  world.ui.frame(world.app);
  world.ui.frame(world.app);
  ::testing::internal::CaptureStdout();
  world.click("Portal");
  world.click("Hero");
  ASSERT_TRUE(world.pump([&] { return world.ui.shows("Could not find this game on SteamGridDB"); }));
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Searching for Portal\n");
  EXPECT_FALSE(world.ui.shows("Finding possible images"));
  EXPECT_TRUE(world.api.targets_from("/api/v2/heroes/").empty());
}

TEST(ImagesPage, DownloadAllBlocksImportsAndRefreshesTheShortcutsOnce) {
  ImagesWorld world;
  world.app.settings.steamgrid_db.enabled = false;  // the run itself has nothing to do
  world.ui.frame(world.app);
  world.ui.frame(world.app);
  world.app.import_running->store(true);  // an import under way
  world.ui.frame(world.app);
  world.click("Download images for all games");
  EXPECT_TRUE(std::holds_alternative<progress::Idle>(world.page().download_all.read()));
  world.app.import_running->store(false);

  world.ui.frame(world.app);
  world.click("Download images for all games");
  world.add_user("42", {testing::hand_made("New game")});
  ASSERT_TRUE(world.pump([&] { return world.page().refreshed_after_download_all; }));
  ASSERT_EQ(world.page().user_shortcuts->size(), 1u);
  EXPECT_EQ(world.page().user_shortcuts->front().app_name, "New game");
  EXPECT_TRUE(std::holds_alternative<progress::Done>(world.page().download_all.read()));
  EXPECT_TRUE(std::holds_alternative<progress::Idle>(world.app.import_progress.read()))
      << "the import's channel tells of imports only";
  EXPECT_TRUE(world.pump([&] { return !world.app.import_running->load(); }));
  // Only once: a later change of the file is not read by itself.
  world.add_user("42", {testing::hand_made("Later")});
  for (int i = 0; i < 3; ++i) world.ui.frame(world.app);
  EXPECT_EQ(world.page().user_shortcuts->front().app_name, "New game");
}

}  // namespace
}  // namespace kelpo

namespace kelpo {
namespace {

// Tab from wherever the focus is until the tooltip of `name` shows (the
// probe then sees the name twice: the picture and its tooltip). Without
// artwork a tile is a crossed box, and the tooltip is all that names it.
bool tab_to_picture_of(ImagesWorld& world, std::string_view name) {
  for (int i = 0; i < 30; ++i) {
    world.ui.press_key(world.app, ImGuiKey_Tab);
    world.ui.frame(world.app);
    if (world.ui.probe().find(name, 1)) return true;
  }
  return false;
}

// Each view of the page (the grid, a game's kinds, a kind's candidates)
// takes keys as soon as it opens, whether the keys or the pointer opened
// it: the first arrow or Tab frames one of its controls, and so does the
// first after Ctrl+Tab to the side menu and back.
TEST(ImagesPage, EveryViewTakesKeysHoweverItWasOpened) {
  for (bool by_keys : {true, false}) {
    for (ImGuiKey key : {ImGuiKey_DownArrow, ImGuiKey_Tab}) {
      const std::string name = fmt::format("opened by {}, then {}", by_keys ? "the keys" : "the pointer",
                                           key == ImGuiKey_Tab ? "Tab" : "Down");
      ImagesWorld world;
      world.ui.frame(world.app);
      world.ui.frame(world.app);
      world.settle();
      auto first_key_frames_the_page = [&](const char* view) {
        world.ui.press_key(world.app, key);
        world.ui.frame(world.app);
        EXPECT_TRUE(world.ui.page_control_framed()) << name << ": " << view;
        world.ui.next_panel(world.app);
        world.ui.next_panel(world.app);
        world.ui.press_key(world.app, key);
        world.ui.frame(world.app);
        EXPECT_TRUE(world.ui.page_control_framed()) << name << ": " << view << ", after Ctrl+Tab twice";
      };
      // The grid. (The page's panel is the last one opened: it has the focus.)
      first_key_frames_the_page("the grid");

      if (by_keys) {
        ASSERT_TRUE(tab_to_picture_of(world, "Portal")) << name << ": a picture names its game to the keys";
        world.ui.press_key(world.app, ImGuiKey_Enter);
      } else {
        world.click("Portal");
      }
      ASSERT_TRUE(world.pump([&] { return world.page().grid_id.has_value() && world.ui.shows("Hero"); })) << name;
      first_key_frames_the_page("a game's kinds");

      if (by_keys) {
        bool on_grid = false;
        for (int i = 0; i < 30 && !on_grid; ++i) {
          world.ui.press_key(world.app, ImGuiKey_Tab);
          world.ui.frame(world.app);
          on_grid = world.ui.probe().find("Pick Grid image") != nullptr;
        }
        ASSERT_TRUE(on_grid) << name;
        world.ui.press_key(world.app, ImGuiKey_Enter);
      } else {
        world.click("Grid");
      }
      ASSERT_TRUE(world.pump([&] { return world.ui.shows("candidate 2"); })) << name;
      EXPECT_EQ(world.page().selected_image_type, ImageKind::Grid) << name;
      first_key_frames_the_page("a kind's candidates");
    }
  }
}

}  // namespace
}  // namespace kelpo
