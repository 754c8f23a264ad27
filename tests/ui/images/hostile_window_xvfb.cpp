// A record, not a test CTest runs: the Images page in the real window (Xvfb,
// Mesa's software OpenGL) while a SteamGridDB stand-in on loopback lists, for
// one game, the documents named in KELPO_HOSTILE_FILES (paths separated by
// ':', served as they are, listed as PNG images) and after
// them two ordinary pictures. scripts/hostile-window.sh runs it, samples the
// CPU and memory of this process and its children, and keeps the
// screenshots (SCREENSHOT_FOLDER).
//
// Each event is printed as one line
// "event <seconds since the listing> <Unix time> <what>":
// the listing shown, the ordinary thumbnails shown, the click on Settings and
// the first frame of that page, the drawings ended, the page shown again,
// and every hostile thumbnail ended (drawn or failed); then the window stays
// open, drawing a frame every two seconds, until 25 s after the listing, so the
// script sees whether the CPU is back to idle. Nothing here asserts a
// time; the assertions are what must hold whatever the times: the window
// runs on, the ordinary thumbnails show, the hostile ones end, and leaving
// the page leaves no drawing running.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "../ui_world.h"
#include "images_server.h"
#include "ui/images/images_page.h"
#include "ui/widgets.h"
#include "ui/window.h"
// After the headers above: it brings Xlib, whose macros clash with their names.
#include "../xvfb_window.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::hand_made;
using testing::Rgba;
using testing::ScopedEnv;
using testing::take_app;
using testing::shoot;

class HostileWindow : public testing::XvfbWindowTest {};

constexpr int kCandidateWidth = 225;  // as the Images page shows a candidate

std::vector<std::string> hostile_files() {
  std::vector<std::string> files;
  const char* list = std::getenv("KELPO_HOSTILE_FILES");
  std::string_view rest = list != nullptr ? list : "";
  while (!rest.empty()) {
    const std::size_t cut = rest.find(':');
    if (cut != 0) files.emplace_back(rest.substr(0, cut));
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return files;
}

TEST_F(HostileWindow, DrawingsOfAHostileServer) {
  const std::vector<std::string> files = hostile_files();
  if (files.empty()) GTEST_SKIP() << "no KELPO_HOSTILE_FILES";
  testing::UiWorld world;
  testing::ImagesServer api;
  ScopedEnv api_base{"KELPO_STEAMGRIDDB_URL", api.base()};
  const ShortcutRecord game = hand_made("Gravity Quest");
  world.app.settings.steamgrid_db.auth_key = "key";
  world.app.page = MenuPage::Images;
  world.add_user("12345678", {game});
  api.games["Gravity Quest"] = {{501, "Gravity Quest"}};
  std::vector<testing::ListedImage>& listed = api.listings["grids"];
  for (const std::string& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty()) << file;
    // Listed as a PNG, as a server may list anything: Kelpo tells the format
    // by the bytes.
    listed.push_back({"image/png", {}, std::move(bytes)});
  }
  const std::size_t ordinary_from = listed.size();
  listed.push_back({"image/png", {230, 30, 40}, {}});
  listed.push_back({"image/jpeg", {40, 200, 60}, {}});
  auto thumbnail = [&](std::size_t i) {
    return fmt::format("{}/thumb/{}.{}", api.base(), i, testing::ImagesServer::extension(listed[i].mime));
  };

  const SelectedGame selected = std::make_shared<const ShortcutRecord>(game);
  ui::ItemProbe probe;
  enum class Stage { Shortcuts, Overview, Listing, Ordinary, Clicked, Left, Back, Ended, Done } stage = Stage::Shortcuts;
  Clock::time_point listed_at{}, clicked_at{};
  std::vector<bool> ended(listed.size(), false);
  int settled = 0;
  bool drawing_at_click = false, idle_after_leaving = false, ordinary_shown = false, all_ended = false;
  auto event = [&](std::string_view what) {
    const double since = listed_at == Clock::time_point{} ? 0 : std::chrono::duration<double>(Clock::now() - listed_at).count();
    const double unix_time =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    fmt::print("event {:.2f} {:.2f} {}\n", since, unix_time, what);
    std::fflush(stdout);
  };
  const auto give_up = Clock::now() + std::chrono::seconds(120);
  // A frame every two seconds at rest, so the hook sees the end of the
  // quiet time (each costs the software renderer some 50 ms of CPU).
  std::atomic<bool> closed{false};
  std::thread ticker([&] {
    for (int i = 0; !closed.load(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (i % 20 == 19) glfwPostEmptyEvent();
    }
  });
  ui::FrameHook hook{[&](UiApp& app, int) {
    if (Clock::now() > give_up) return false;
    if (stage == Stage::Done) {
      if (Clock::now() < listed_at + std::chrono::seconds(25)) return true;
      event("quiet time over");
      return false;
    }
    glfwPostEmptyEvent();
    ui::PictureCache* cache = ui::services().picture_cache;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    switch (stage) {
      case Stage::Shortcuts:
        if (app.image_page.user_shortcuts.has_value()) {
          ui::apply_image_action(app, image_action::SelectGame{selected});
          stage = Stage::Overview;
        }
        return true;
      case Stage::Overview:
        if (app.image_page.grid_id.has_value()) {
          ui::apply_image_action(app, image_action::SelectImageType{ImageKind::Grid});
          stage = Stage::Listing;
        }
        return true;
      case Stage::Listing:
        if (is_loaded(app.image_page.possible_images_rx.read())) {
          listed_at = Clock::now();
          event("listing shown");
          stage = Stage::Ordinary;
        }
        return true;
      case Stage::Ordinary:
        if (cache->decoded(thumbnail(ordinary_from), kCandidateWidth) &&
            cache->decoded(thumbnail(ordinary_from + 1), kCandidateWidth)) {
          if (!ordinary_shown) event(fmt::format("ordinary thumbnails shown; drawings under way: {}", cache->drawings_under_way()));
          ordinary_shown = true;
          // The frames after: the textures are drawn.
          if (++settled < 3) return true;
          shoot("hostile_candidates_ordinary_shown");
          // A real click through the X server on the side menu's Settings.
          ui::services().probe = &probe;
          stage = Stage::Clicked;
        }
        return true;
      case Stage::Clicked: {
        if (clicked_at != Clock::time_point{}) {
          if (app.page != MenuPage::Settings) return true;
          event(fmt::format("first frame of the Settings page, {:.0f} ms after the click",
                            std::chrono::duration<double, std::milli>(Clock::now() - clicked_at).count()));
          shoot("hostile_settings_after_click");
          stage = Stage::Left;
          return true;
        }
        const ui::ItemProbe::Item* item = probe.find("Settings");
        if (item == nullptr) return true;
        ui::services().probe = nullptr;
        drawing_at_click = cache->drawings_under_way() > 0;
        int left = 0, top = 0;
        glfwGetWindowPos(glfwGetCurrentContext(), &left, &top);
        const std::string command =
            fmt::format("xdotool mousemove {} {} click 1", left + static_cast<int>((item->min.x + item->max.x) / 2),
                        top + static_cast<int>((item->min.y + item->max.y) / 2));
        clicked_at = Clock::now();
        event(fmt::format("click on Settings; drawings under way: {}", cache->drawings_under_way()));
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return true;
      }
      case Stage::Left:
        if (cache->drawings_under_way() == 0 && !cache->loading()) {
          idle_after_leaving = true;
          event("no drawing under way after leaving the page");
          app.page = MenuPage::Images;
          settled = 0;
          stage = Stage::Back;
        }
        return true;
      case Stage::Back: {
        bool every = true;
        for (std::size_t i = 0; i < listed.size(); ++i) {
          const ui::ShownPicture shown = cache->get(thumbnail(i), kCandidateWidth);
          if (shown.state == ui::PictureState::Loading) {
            every = false;
          } else if (!ended[i]) {
            ended[i] = true;
            event(fmt::format("candidate {} {}: {}", i, shown.state == ui::PictureState::Ready ? "drawn" : "failed",
                              shown.error));
          }
        }
        if (every && ++settled >= 3) {
          all_ended = true;
          shoot("hostile_candidates_ended");
          event("every candidate ended");
          stage = Stage::Done;
        }
        return true;
      }
      default:
        return false;
    }
  }};
  Status run = ui::run_window_with(take_app(world), ui::WindowOptions{false, false}, hook);
  closed = true;
  ticker.join();
  ASSERT_TRUE(run) << run.error().detailed();
  EXPECT_TRUE(ordinary_shown);
  EXPECT_TRUE(drawing_at_click) << "the hostile drawings had ended before the click: nothing was measured";
  EXPECT_TRUE(idle_after_leaving);
  EXPECT_TRUE(all_ended);
  event("window closed");
}

}  // namespace
}  // namespace kelpo
