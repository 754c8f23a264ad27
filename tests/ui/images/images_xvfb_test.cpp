// The Images page in the real window on an X server of its own (Xvfb with
// Mesa's software OpenGL), with artwork files in PNG, JPEG, WebP, ICO and SVG made
// by the test and candidates from a SteamGridDB stand-in on loopback. The
// screenshots go to build/screenshots; the fixture colours are sampled from
// the pixels.
#include "ui/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <thread>

#include "../ui_world.h"
#include "app/import_run.h"
#include "images_server.h"
#include "ui/images/images_page.h"
#include "ui/widgets.h"
// After the headers above: it brings Xlib, whose macros (Success, Status)
// clash with their names.
#include "../xvfb_window.h"

namespace kelpo {
namespace {
namespace fs = std::filesystem;
using testing::hand_made;
using testing::Rgb;
using testing::Rgba;
using testing::Screenshot;
using testing::ScopedEnv;
using testing::take_app;
using testing::shoot;

// Pixels within `tolerance` of `colour` in each channel.
int count_near(const Screenshot& shot, Rgb colour, int tolerance) {
  int n = 0;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const Rgb p = shot.at(x, y);
      n += std::abs(p.r - colour.r) <= tolerance && std::abs(p.g - colour.g) <= tolerance &&
           std::abs(p.b - colour.b) <= tolerance;
    }
  }
  return n;
}

class ImagesWindow : public testing::XvfbWindowTest {};

// Fixture colours, one per file format, far from the window's own colours.
const Rgba kRed{230, 30, 40}, kGreen{40, 200, 60}, kBlue{40, 80, 230}, kYellow{240, 230, 20};
const Rgba kWhite{255, 255, 255};
const Rgba kMagenta{200, 40, 200};

// A drawing of the two halves: it has no pixels until the page draws it at
// the width it shows it.
std::string svg_picture(Rgba colour, int width, int height) {
  return fmt::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 {0} {1}\">\n"
      "  <rect width=\"{2}\" height=\"{1}\" fill=\"rgb({3},{4},{5})\"/>\n"
      "  <rect x=\"{2}\" width=\"{2}\" height=\"{1}\" fill=\"white\"/>\n"
      "  <circle cx=\"{2}\" cy=\"{2}\" r=\"{6}\" fill=\"rgb({3},{4},{5})\"/>\n"
      "</svg>\n",
      width, height, width / 2, colour.r, colour.g, colour.b, width / 4);
}

std::string grid_picture(const std::string& format, Rgba colour, int width, int height) {
  const auto pixels = testing::two_halves(width, height, colour, kWhite);
  if (format == "jpg") return testing::jpeg_bytes(width, height, pixels);
  if (format == "webp") return testing::webp_bytes(width, height, pixels);
  if (format == "ico") return testing::ico_bytes(width, height, pixels);
  return testing::png_bytes(width, height, pixels);
}

struct ImagesWindowWorld : testing::UiWorld {
  testing::ImagesServer api;
  ScopedEnv api_base{"KELPO_STEAMGRIDDB_URL", api.base()};
  ShortcutRecord gravity = hand_made("Gravity Quest");
  ShortcutRecord moon = hand_made("Moon Lander");
  ShortcutRecord sample = hand_made("Sample Quest");
  ShortcutRecord solitaire = hand_made("Solitaire");
  ShortcutRecord vector = hand_made("Vector Run");

  fs::path grid() const { return steam / "userdata" / "12345678" / "config" / "grid"; }

  ImagesWindowWorld() {
    app.settings.steamgrid_db.auth_key = "key";
    app.page = MenuPage::Images;
    add_user("12345678", {gravity, moon, sample, solitaire, vector, hand_made("Without Art")});
    // One grid picture per format; the ICO and the JPEG carry .png names as
    // Steam's grid folders often do.
    testing::write_file(grid() / fmt::format("{}p.png", gravity.app_id), grid_picture("png", kRed, 200, 300));
    testing::write_file(grid() / fmt::format("{}p.jpg", moon.app_id), grid_picture("jpg", kGreen, 200, 300));
    testing::write_file(grid() / fmt::format("{}p.webp", sample.app_id), grid_picture("webp", kBlue, 200, 300));
    testing::write_file(grid() / fmt::format("{}p.png", solitaire.app_id), grid_picture("ico", kYellow, 200, 255));
    testing::write_file(grid() / fmt::format("{}p.png", vector.app_id), svg_picture(kMagenta, 200, 300));
    // Gravity Quest has every kind.
    const std::uint32_t id = gravity.app_id;
    testing::write_file(grid() / fmt::format("{}_hero.jpg", id), grid_picture("jpg", kBlue, 960, 310));
    testing::write_file(grid() / fmt::format("{}.png", id), grid_picture("png", kGreen, 460, 215));
    testing::write_file(grid() / fmt::format("{}_logo.webp", id), grid_picture("webp", kYellow, 400, 150));
    testing::write_file(grid() / fmt::format("{}_bigpicture.png", id), grid_picture("png", kRed, 460, 215));
    testing::write_file(grid() / fmt::format("{}-icon.ico", id), grid_picture("ico", kGreen, 64, 64));
    api.games["Gravity Quest"] = {{501, "Gravity Quest"}, {502, "Gravity Quest II"}, {503, "Gravity Rush"}};
    api.listings["grids"] = {{"image/png", kRed}, {"image/jpeg", kGreen}, {"image/webp", kBlue},
                             {"image/png", kYellow}, {"image/jpeg", kRed}};
  }
};

TEST_F(ImagesWindow, ShortcutGridOverviewCandidatesAndSearchResults) {
  ImagesWindowWorld world;
  std::map<std::string, Screenshot> shots;
  const SelectedGame gravity = std::make_shared<const ShortcutRecord>(world.gravity);
  // Each step waits until its state holds and every picture is loaded, draws
  // a few more frames, shoots, then moves the page on.
  struct Step {
    const char* name;
    std::function<bool(UiApp&)> ready;
    std::function<void(UiApp&)> then;
  };
  std::vector<Step> steps = {
      {"images_shortcut_grid", [](UiApp& app) { return app.image_page.user_shortcuts.has_value(); },
       [&](UiApp& app) { ui::apply_image_action(app, image_action::SelectGame{gravity}); }},
      {"images_overview", [](UiApp& app) { return app.image_page.grid_id.has_value(); },
       [](UiApp& app) { ui::apply_image_action(app, image_action::SelectImageType{ImageKind::Grid}); }},
      {"images_candidates", [](UiApp& app) { return is_loaded(app.image_page.possible_images_rx.read()); },
       [](UiApp& app) {
         ui::apply_image_action(app, image_action::Back{});
         ui::apply_image_action(app, image_action::SearchGridGames{});
       }},
      {"images_search_results", [](UiApp& app) { return app.image_page.possible_games.has_value(); },
       [](UiApp&) {}},
  };
  std::size_t step = 0;
  int settled = 0;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  ui::FrameHook hook{[&](UiApp& app, int) {
    glfwPostEmptyEvent();
    if (std::chrono::steady_clock::now() > give_up) return false;
    const bool loading = ui::services().picture_cache && ui::services().picture_cache->loading();
    if (!steps[step].ready(app) || loading) {
      settled = 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return true;
    }
    if (++settled < 4) return true;
    settled = 0;
    shots[steps[step].name] = shoot(steps[step].name);
    steps[step].then(app);
    return ++step < steps.size();
  }};
  Status run = ui::run_window_with(take_app(world), ui::WindowOptions{false, false}, hook);
  ASSERT_TRUE(run) << run.error().detailed();
  ASSERT_EQ(shots.size(), steps.size());

  auto rgb = [](Rgba c) { return Rgb{c.r, c.g, c.b}; };
  // The grid shows the five files, each in its own colour (JPEG near it).
  const Screenshot& grid = shots["images_shortcut_grid"];
  for (Rgba colour : {kRed, kGreen, kBlue, kYellow, kMagenta}) {
    EXPECT_GT(count_near(grid, rgb(colour), 12), 1000) << int(colour.r) << "," << int(colour.g) << "," << int(colour.b);
  }
  // The overview shows the six kinds: every colour, and a lot of it.
  const Screenshot& overview = shots["images_overview"];
  for (Rgba colour : {kRed, kGreen, kBlue, kYellow}) EXPECT_GT(count_near(overview, rgb(colour), 12), 3000);
  // The candidates are the server's thumbnails.
  const Screenshot& candidates = shots["images_candidates"];
  for (Rgba colour : {kRed, kGreen, kBlue, kYellow}) EXPECT_GT(count_near(candidates, rgb(colour), 12), 500);
  EXPECT_FALSE(world.api.targets_from("/thumb/").empty());
  // The results panel: text, no artwork.
  EXPECT_LT(count_near(shots["images_search_results"], rgb(kRed), 12), 50);
}

}  // namespace
}  // namespace kelpo

namespace kelpo {
namespace {
using testing::hand_made;
using testing::Rgb;
using testing::Rgba;
using testing::Screenshot;
using testing::ScopedEnv;
using testing::take_app;
using testing::shoot;

// The red the window draws errors in, at the glyphs' cores (their edges
// blend into the background); the fixture's red pictures are darker.
int count_red(const Screenshot& shot, int left, int top, int right, int bottom) {
  int n = 0;
  for (int y = std::max(top, 0); y < std::min(bottom, shot.height); ++y) {
    for (int x = std::max(left, 0); x < std::min(right, shot.width); ++x) {
      const Rgb p = shot.at(x, y);
      n += p.r >= 250 && p.g <= 10 && p.b <= 10;
    }
  }
  return n;
}

// A stand-in whose full images are all lost (404) while the thumbnails are
// there, a Steam user whose shortcuts lack artwork, and a scan with games to
// import.
struct OutcomesWorld : testing::UiWorld {
  testing::ImagesServer api;
  ScopedEnv api_base{"KELPO_STEAMGRIDDB_URL", api.base()};
  ShortcutRecord gravity = hand_made("Gravity Quest");

  OutcomesWorld() {
    app.settings.steamgrid_db.enabled = true;
    app.settings.steamgrid_db.auth_key = "key";
    app.settings.steam.stop_steam = false;
    app.settings.steam.start_steam = false;
    api.missing_images = true;
    std::uint64_t id = 501;
    for (const char* name : {"Gravity Quest", "Moon Lander", "Sample Quest", "Solitaire", "Vector Run",
                             "Star Pilot", "Tide Runner"}) {
      api.games[name] = {{id++, name}};
    }
    // Thumbnails as large as the page shows candidates (225 wide): at the
    // smallest window they stand in one column, past the bottom.
    auto listed = [](Rgba colour) {
      return testing::ListedImage{"image/png", colour, testing::ImagesServer::picture("image/png", 300, 450, colour)};
    };
    api.listings["grids"] = {listed({230, 30, 40}), listed({40, 200, 60})};
    api.listings["heroes"] = {listed({40, 80, 230}), listed({240, 230, 20}), listed({200, 40, 200})};
    add_user("12345678", {gravity, hand_made("Moon Lander"), hand_made("Sample Quest"), hand_made("Solitaire"),
                          hand_made("Vector Run")});
    add_finished_scan("Epic Games", testing::games({"Star Pilot", "Tide Runner"}));
  }
};

// What a user meets after each run the window starts, at one window size:
// the Images page after "Download images for all games" with every download
// failing, the Import Games page after it (no import ran), a failed pick of
// the last candidate of a kind, and the import's failure lines. The
// screenshots are outcomes_{size}_*.png; look at them after a change of how
// a run's end is shown.
void walk_outcomes(ui::WindowSize size) {
  OutcomesWorld world;
  const std::string prefix = fmt::format("outcomes_{}x{}_", size.width, size.height);
  const SelectedGame gravity = std::make_shared<const ShortcutRecord>(world.gravity);
  struct Stage {
    std::string shot;  // empty: no screenshot
    std::function<bool(UiApp&)> ready;
    std::function<void(UiApp&)> then;
  };
  auto window_at_size = [size](UiApp& app) {
    int width = 0, height = 0;
    glfwGetFramebufferSize(glfwGetCurrentContext(), &width, &height);
    return width == size.width && height == size.height && app.image_page.user_shortcuts.has_value();
  };
  auto candidates = [](UiApp& app) {
    const PossibleImagesState state = app.image_page.possible_images_rx.read();
    const auto* loaded = std::get_if<Loaded<std::vector<PossibleImage>>>(&state);
    return loaded ? loaded->result : std::vector<PossibleImage>{};
  };
  std::vector<Stage> stages = {
      {"", window_at_size, [](UiApp& app) { ui::apply_image_action(app, image_action::DownloadAllImages{}); }},
      {prefix + "images_download_all", [](UiApp& app) { return !app.import_running->load(); },
       [](UiApp& app) { app.page = MenuPage::ImportGames; }},
      {prefix + "import_games_after_images", [](UiApp&) { return true; },
       [&](UiApp& app) {
         app.page = MenuPage::Images;
         ui::apply_image_action(app, image_action::SelectGame{gravity});
       }},
      {"", [](UiApp& app) { return app.image_page.grid_id.has_value(); },
       [](UiApp& app) { ui::apply_image_action(app, image_action::SelectImageType{ImageKind::Hero}); }},
      {"", [&](UiApp& app) { return candidates(app).size() == 3; },
       [&](UiApp& app) { ui::apply_image_action(app, image_action::PickImage{candidates(app).back()}); }},
      {prefix + "failed_pick", [](UiApp& app) { return app.image_page.pick_failure.has_value(); },
       [](UiApp& app) {
         app.page = MenuPage::ImportGames;
         ASSERT_TRUE(run_import(app, false));
       }},
      {prefix + "import_failures",
       [](UiApp& app) {
         return !app.import_running->load() && std::holds_alternative<progress::Done>(app.import_progress.read());
       },
       [](UiApp&) {}},
  };
  std::map<std::string, Screenshot> shots;
  std::size_t stage = 0;
  int settled = 0;
  bool sized = false;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  ui::FrameHook hook{[&](UiApp& app, int) {
    glfwPostEmptyEvent();
    if (!sized) {
      glfwSetWindowSize(glfwGetCurrentContext(), size.width, size.height);
      app.page = MenuPage::Images;
      sized = true;
      return true;
    }
    if (std::chrono::steady_clock::now() > give_up) return false;
    const bool loading = ui::services().picture_cache && ui::services().picture_cache->loading();
    if (!stages[stage].ready(app) || loading) {
      settled = 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return true;
    }
    if (++settled < 6) return true;
    settled = 0;
    if (!stages[stage].shot.empty()) shots[stages[stage].shot] = shoot(stages[stage].shot);
    stages[stage].then(app);
    return ++stage < stages.size();
  }};
  Status run = ui::run_window_with(take_app(world), ui::WindowOptions{false, false}, hook);
  ASSERT_TRUE(run) << run.error().detailed();
  ASSERT_EQ(stage, stages.size()) << "stuck before stage " << stage;

  const int page_left = 216;
  const Screenshot& images = shots[prefix + "images_download_all"];
  EXPECT_GT(count_red(images, page_left, 0, images.width, images.height), 100)
      << "the failures in red on the Images page";
  const Screenshot& import_page = shots[prefix + "import_games_after_images"];
  EXPECT_EQ(count_red(import_page, 0, 0, page_left, import_page.height), 0) << "no failure of an import that never ran";
  // Under the import button (its foot at y 394 with the Images entry in the
  // menu) no "Done importing games": the text colour is not there.
  EXPECT_LT(import_page.count_near(Rgb{255, 212, 163}, 24, 0, 396, page_left, import_page.height), 20)
      << "no word of an import that never ran";
  const Screenshot& pick = shots[prefix + "failed_pick"];
  EXPECT_GT(count_red(pick, page_left, 0, pick.width, pick.height), 30) << "the failed pick's line in view";
  const Screenshot& imported = shots[prefix + "import_failures"];
  EXPECT_GT(count_red(imported, 0, 0, page_left, imported.height), 30) << "the import's failures under its button";
}

TEST_F(ImagesWindow, RunOutcomesAtTheSmallestWindow) { walk_outcomes(ui::kSmallestWindowSize); }
TEST_F(ImagesWindow, RunOutcomesAtThePreferredWindow) { walk_outcomes(ui::kPreferredWindowSize); }

}  // namespace
}  // namespace kelpo
