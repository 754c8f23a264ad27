// A record, not a test CTest runs: the Images page in the real window (Xvfb,
// Mesa's software OpenGL) while a SteamGridDB stand-in on loopback lists, for
// one game, the documents named in KELPO_HOSTILE_FILES (paths separated by
// ':', served as they are, listed as PNG images) and after
// them two ordinary pictures. scripts/hostile-window.sh runs it, samples the
// CPU and memory of this process and its children, and keeps the
// screenshots (build/screenshots). StillAfterHostileAnimations, further
// down, lists one delayed ordinary still after them instead and scrolls to
// it and back; what follows is DrawingsOfAHostileServer.
//
// Each event is printed as one line
// "event <seconds since the listing> <Unix time> <what>":
// the listing shown; a real click on Settings (through the X server) one
// second after it, while the candidates still load, and the first frame of
// that page; the page left with its drawings and loads ended (or not, 5 s
// on) and the longest frame until then; the page shown again; the ordinary thumbnails shown and every
// candidate ended (drawn or failed), as they come; then the window stays on
// the page until 28 s after the listing, drawing only the frames it asks for
// itself (and one every two seconds), so the script sees whether the CPU is
// back to what the animations need; then the list is scrolled to its end
// (the ordinary thumbnails), and at 30 s the close is requested as the
// window's close button requests it, and "window closed" follows once the
// window and its picture cache are gone. Nothing here asserts a time; the
// assertions are what must hold whatever the times: the window runs on, the
// ordinary thumbnails show, every candidate ends, and leaving the page
// leaves no drawing or load running.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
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

// One game whose grids the SteamGridDB stand-in lists, the shortcuts of
// one user holding it, and the Images page open: a test adds the listing.
struct HostileServer {
  testing::UiWorld world;
  testing::ImagesServer api;
  ScopedEnv api_base{"KELPO_STEAMGRIDDB_URL", api.base()};
  const ShortcutRecord game = hand_made("Gravity Quest");
  std::vector<testing::ListedImage>& listed = api.listings["grids"];

  HostileServer() {
    world.app.settings.steamgrid_db.auth_key = "key";
    world.app.page = MenuPage::Images;
    world.add_user("12345678", {game});
    api.games["Gravity Quest"] = {{501, "Gravity Quest"}};
  }
  // The URL of the thumbnail of listed image i.
  std::string thumbnail(std::size_t i) const {
    return fmt::format("{}/thumb/{}.{}", api.base(), i, testing::ImagesServer::extension(listed[i].mime));
  }
};

// Prints "event <seconds since the listing> <Unix time> <what>" (0 seconds
// before the listing is shown) and flushes it, so the script's samples line
// up with it.
void print_event(Clock::time_point listed_at, std::string_view what) {
  const double since = listed_at == Clock::time_point{} ? 0 : std::chrono::duration<double>(Clock::now() - listed_at).count();
  const double unix_time = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  fmt::print("event {:.2f} {:.2f} {}\n", since, unix_time, what);
  std::fflush(stdout);
}

// What a candidate's end reports: drawn, or failed and why.
std::string candidate_end(std::size_t i, const ui::ShownPicture& shown) {
  return shown.state == ui::PictureState::Ready ? fmt::format("candidate {} drawn", i)
                                                : fmt::format("candidate {} failed: {}", i, shown.error);
}

// Runs xdotool with `actions` (ending in '&': in the background).
void xdotool(const std::string& actions) {
  const std::string command = "xdotool " + actions;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

// The xdotool action that moves the pointer to (x, y) of the window.
std::string pointer_to(int x, int y) {
  int left = 0, top = 0;
  glfwGetWindowPos(glfwGetCurrentContext(), &left, &top);
  return fmt::format("mousemove {} {}", left + x, top + y);
}

// The xdotool actions of a click in the middle of `item`.
std::string click_on(const ui::ItemProbe::Item& item) {
  return pointer_to(static_cast<int>((item.min.x + item.max.x) / 2), static_cast<int>((item.min.y + item.max.y) / 2)) +
         " click 1";
}

using EventLog = std::function<void(std::string_view)>;

// A real click through the X server on the side menu's Settings, and the
// first frame of that page after it, each reported.
class SettingsClick {
 public:
  // Clicks in the middle of `item`, reporting what the picture cache still
  // does.
  void click(const ui::ItemProbe::Item& item, ui::PictureCache& cache, const EventLog& event) {
    const std::string actions = click_on(item);
    clicked_at_ = Clock::now();
    event(fmt::format("click on Settings; drawings under way: {}; loads under way: {}", cache.drawings_under_way(),
                      cache.loading() ? "yes" : "no"));
    xdotool(actions);
  }
  // In a frame after the click: whether it shows the Settings page (then
  // reported, with a screenshot).
  bool settings_shown(const UiApp& app, const EventLog& event) const {
    if (app.page != MenuPage::Settings) return false;
    event(fmt::format("first frame of the Settings page, {:.0f} ms after the click",
                      std::chrono::duration<double, std::milli>(Clock::now() - clicked_at_).count()));
    shoot("hostile_settings_after_click");
    return true;
  }

 private:
  Clock::time_point clicked_at_{};
};

// Wakes the window every `period` until stopped, so it draws a frame now
// and then even when nothing happens.
class Ticker {
 public:
  explicit Ticker(std::chrono::milliseconds period)
      : thread_([this, period] {
          for (int i = 1; !stopped_.load(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (i % (period / std::chrono::milliseconds(100)) == 0) glfwPostEmptyEvent();
          }
        }) {}
  ~Ticker() { stop(); }
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;
  void stop() {
    stopped_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> stopped_{false};
  std::thread thread_;
};

// Frames that follow each other, each asking for the next at once, and the
// longest time between two of them: how long a click made at the worst
// moment would wait for its answer.
struct FrameRace {
  Clock::time_point last_frame{};
  double longest_frame_ms = 0;
  // Called in a frame: counts its time since the last one when `measure`,
  // then asks for the next frame.
  void frame(bool measure) {
    const auto now = Clock::now();
    if (measure && last_frame != Clock::time_point{}) {
      longest_frame_ms = std::max(longest_frame_ms, std::chrono::duration<double, std::milli>(now - last_frame).count());
    }
    glfwPostEmptyEvent();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    last_frame = Clock::now();
  }
};

// Takes the page a step a frame to the game's grid listing: selects the
// game once the shortcuts are read, then the grids once the game is found.
// True once both are asked for.
bool toward_grids(UiApp& app, const SelectedGame& selected, bool& game_selected) {
  if (!game_selected) {
    if (app.image_page.user_shortcuts.has_value()) {
      ui::apply_image_action(app, image_action::SelectGame{selected});
      game_selected = true;
    }
    return false;
  }
  if (!app.image_page.grid_id.has_value()) return false;
  ui::apply_image_action(app, image_action::SelectImageType{ImageKind::Grid});
  return true;
}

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
  HostileServer server;
  std::vector<testing::ListedImage>& listed = server.listed;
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
  const auto thumbnail = [&](std::size_t i) { return server.thumbnail(i); };

  const SelectedGame selected = std::make_shared<const ShortcutRecord>(server.game);
  ui::ItemProbe probe;
  enum class Stage { Opening, Listing, Clicked, Left, Back, Done } stage = Stage::Opening;
  bool game_selected = false;
  Clock::time_point listed_at{}, left_at{};
  SettingsClick settings_click;
  // Frames follow each other from the listing until the page is shown again.
  FrameRace race;
  std::vector<bool> ended(listed.size(), false);
  int settled = 0;
  bool idle_after_leaving = false, ordinary_shown = false, all_ended = false, scrolled = false,
       pointer_away = false;
  const auto event = [&](std::string_view what) { print_event(listed_at, what); };
  const auto since_listing = [&] { return Clock::now() - listed_at; };
  const auto give_up = Clock::now() + std::chrono::seconds(120);
  // A frame every two seconds at rest, so the hook sees the end of the
  // quiet time (each costs the software renderer some 50 ms of CPU).
  Ticker ticker(std::chrono::seconds(2));
  // Whether both ordinary thumbnails are ready, as the page shows them
  // (asked only while the page is shown, as the page asks for them itself).
  auto ordinary_ready = [&](ui::PictureCache* cache) {
    return cache->get(thumbnail(ordinary_from), kCandidateWidth).state == ui::PictureState::Ready &&
           cache->get(thumbnail(ordinary_from + 1), kCandidateWidth).state == ui::PictureState::Ready;
  };
  ui::FrameHook hook{[&](UiApp& app, int) {
    if (Clock::now() > give_up) {
      event("close requested (gave up at 120 s)");
      return false;
    }
    ui::PictureCache* cache = ui::services().picture_cache;
    if (stage == Stage::Done) {
      if (since_listing() < std::chrono::seconds(28)) return true;
      if (!scrolled) {
        // The end of the list, where the ordinary thumbnails stand behind
        // the hostile ones; the CPU from here on is the scroll's.
        shoot("hostile_at_28s");
        scrolled = true;
        event("scrolling to the list's end");
        xdotool(pointer_to(600, 400) + " click --repeat 15 --delay 50 5");
        return true;
      }
      if (since_listing() < std::chrono::milliseconds(29500)) return true;
      if (!pointer_away) {
        // Once the wheel has been taken (a frame under the pointer), the
        // pointer rests on the side menu's empty foot, so no thumbnail
        // shows a hover.
        pointer_away = true;
        xdotool(pointer_to(100, 700));
        return true;
      }
      if (since_listing() < std::chrono::seconds(30)) return true;
      shoot("hostile_at_30s_scrolled");
      event("close requested");
      return false;
    }
    // Until the page is shown again, frames follow each other, so each
    // step is seen at once.
    if (stage != Stage::Back) race.frame(listed_at != Clock::time_point{});
    if (stage >= Stage::Listing && app.page == MenuPage::Images && !ordinary_shown && ordinary_ready(cache)) {
      ordinary_shown = true;
      event(fmt::format("ordinary thumbnails shown; drawings under way: {}", cache->drawings_under_way()));
    }
    switch (stage) {
      case Stage::Opening:
        if (toward_grids(app, selected, game_selected)) stage = Stage::Listing;
        return true;
      case Stage::Listing: {
        if (listed_at == Clock::time_point{}) {
          if (!is_loaded(app.image_page.possible_images_rx.read())) return true;
          listed_at = Clock::now();
          event("listing shown");
          // The side menu's items are found by the probe in the frames after.
          ui::services().probe = &probe;
          return true;
        }
        // A second after the listing, while the candidates load: a real
        // click through the X server on the side menu's Settings.
        if (since_listing() < std::chrono::seconds(1)) return true;
        const ui::ItemProbe::Item* item = probe.find("Settings");
        if (item == nullptr) return true;
        ui::services().probe = nullptr;
        shoot("hostile_candidates_at_click");
        settings_click.click(*item, *cache, event);
        stage = Stage::Clicked;
        return true;
      }
      case Stage::Clicked:
        if (!settings_click.settings_shown(app, event)) return true;
        left_at = Clock::now();
        stage = Stage::Left;
        return true;
      case Stage::Left: {
        const bool idle = cache->drawings_under_way() == 0 && !cache->loading();
        if (!idle && Clock::now() - left_at < std::chrono::seconds(5)) return true;
        idle_after_leaving = idle;
        event(idle ? fmt::format("no drawing or load under way {:.1f} s after leaving the page",
                                 std::chrono::duration<double>(Clock::now() - left_at).count())
                   : fmt::format("5 s after leaving the page: drawings under way {}, loads still under way",
                                 cache->drawings_under_way()));
        event(fmt::format("longest frame from the listing until now: {:.0f} ms", race.longest_frame_ms));
        app.page = MenuPage::Images;
        settled = 0;
        stage = Stage::Back;
        event("Images page shown again");
        return true;
      }
      case Stage::Back: {
        bool every = true;
        for (std::size_t i = 0; i < listed.size(); ++i) {
          const ui::ShownPicture shown = cache->get(thumbnail(i), kCandidateWidth);
          if (shown.state == ui::PictureState::Loading) {
            every = false;
          } else if (!ended[i]) {
            ended[i] = true;
            event(candidate_end(i, shown));
          }
        }
        if (ordinary_shown && settled == 0) {
          settled = 1;
          shoot("hostile_candidates_ordinary_shown");
        }
        if (every) {
          all_ended = true;
          shoot("hostile_candidates_ended");
          event("every candidate ended");
          stage = Stage::Done;
        } else if (since_listing() >= std::chrono::seconds(30)) {
          event("candidates still loading 30 s after the listing");
          stage = Stage::Done;
        }
        return true;
      }
      default:
        return false;
    }
  }};
  Status run = ui::run_window_with(take_app(server.world), ui::WindowOptions{false, false}, hook);
  event("window closed");
  ticker.stop();
  ASSERT_TRUE(run) << run.error().detailed();
  EXPECT_TRUE(ordinary_shown);
  EXPECT_TRUE(idle_after_leaving) << "leaving the page left drawings or loads running";
  EXPECT_TRUE(all_ended) << "candidates were still loading 30 s after the listing";
}

// The listing of a hostile server with one ordinary still last, whose
// thumbnail the stand-in answers KELPO_HOSTILE_STILL_DELAY_MS (default
// 3000) after it is asked for. Events, as above:
// - the listing shown; at 2 s the list scrolled to its end with the wheel,
//   a notch every 300 ms (every candidate passes the screen on the way);
//   the last still on screen, and then drawn (or failed), each with its
//   time after the scroll began and after the still came on screen;
// - frames follow each other from the listing until 6 s after the scroll
//   began, and the longest of them is reported (what a click at the worst
//   moment would wait); after that the window draws only the frames it
//   asks for itself (and one a second), so the script sees when the CPU is
//   idle;
// - 25 s after the scroll began, the list scrolled back to its top; 3 s
//   later a real click on Settings and the first frame of that page; 2 s
//   later the close is requested as the close button requests it.
// Every candidate's end (drawn or failed) is reported as it comes, as far
// as the page asked for it (what is not on screen is not asked for). The
// one assertion beyond the window running is that the last still is drawn.
TEST_F(HostileWindow, StillAfterHostileAnimations) {
  const std::vector<std::string> files = hostile_files();
  if (files.empty()) GTEST_SKIP() << "no KELPO_HOSTILE_FILES";
  const char* delay_text = std::getenv("KELPO_HOSTILE_STILL_DELAY_MS");
  const std::chrono::milliseconds still_delay(delay_text != nullptr ? std::atoi(delay_text) : 3000);
  HostileServer server;
  std::vector<testing::ListedImage>& listed = server.listed;
  // Served from disk, so this process (whose memory the script samples)
  // holds none of the hostile files: they are up to 64 MB each.
  for (const std::string& file : files) {
    std::error_code error;
    ASSERT_GT(fs::file_size(file, error), 0u) << file;
    listed.push_back({"image/png", {}, {}, file});
  }
  const std::size_t last = listed.size();
  listed.push_back({"image/png", {230, 30, 40}, {}});
  server.api.delayed_images[fmt::format("/thumb/{}.png", last)] = still_delay;
  const auto thumbnail = [&](std::size_t i) { return server.thumbnail(i); };

  const SelectedGame selected = std::make_shared<const ShortcutRecord>(server.game);
  ui::ItemProbe probe;
  enum class Stage { Opening, Listing, AtTheEnd, Back, Clicked, Settings } stage = Stage::Opening;
  bool game_selected = false;
  Clock::time_point listed_at{}, scrolled_at{}, still_seen_at{}, back_at{}, settings_at{};
  SettingsClick settings_click;
  FrameRace race;
  bool still_drawn = false, frames_reported = false;
  std::set<std::string> still_failures;
  std::vector<bool> ended(listed.size(), false);
  const auto event = [&](std::string_view what) { print_event(listed_at, what); };
  const auto seconds_since = [](Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); };
  // The wheel over the candidates, in the background so frames go on while
  // it turns: `button` 5 scrolls down, 4 up. Then the pointer rests on the
  // side menu's empty foot, so no candidate shows a hover.
  auto wheel = [](int button) {
    xdotool(fmt::format("{} click --repeat 15 --delay 300 {} {} &", pointer_to(600, 400), button, pointer_to(100, 700)));
  };
  const auto give_up = Clock::now() + std::chrono::seconds(120);
  Ticker ticker(std::chrono::seconds(1));
  ui::FrameHook hook{[&](UiApp& app, int) {
    if (Clock::now() > give_up) {
      event("close requested (gave up at 120 s)");
      return false;
    }
    ui::PictureCache* cache = ui::services().picture_cache;
    const bool racing = listed_at != Clock::time_point{} &&
                        (scrolled_at == Clock::time_point{} || Clock::now() - scrolled_at < std::chrono::seconds(6));
    if (racing) {
      race.frame(true);
    } else if (listed_at != Clock::time_point{} && !frames_reported) {
      frames_reported = true;
      event(fmt::format("longest frame from the listing until 6 s after the scroll began: {:.0f} ms", race.longest_frame_ms));
    }
    if (stage >= Stage::Listing && listed_at != Clock::time_point{} && app.page == MenuPage::Images) {
      const float bottom = ImGui::GetIO().DisplaySize.y;
      if (scrolled_at != Clock::time_point{} && still_seen_at == Clock::time_point{}) {
        const ui::ItemProbe::Item* item = probe.find(fmt::format("candidate {}", last));
        if (item != nullptr && item->max.y > 0 && item->min.y < bottom) {
          still_seen_at = Clock::now();
          event(fmt::format("last still on screen, {:.2f} s after the scroll began", seconds_since(scrolled_at)));
        }
      }
      for (std::size_t i = 0; i < listed.size(); ++i) {
        const ui::ShownPicture shown = cache->peek(thumbnail(i), kCandidateWidth);
        if (shown.state == ui::PictureState::Loading) continue;
        if (i == last) {
          // Watched until drawn: a still refused for want of room is asked
          // for again while it stays on screen.
          if (still_drawn || (shown.state == ui::PictureState::Failed && !still_failures.insert(shown.error).second)) continue;
          still_drawn = shown.state == ui::PictureState::Ready;
          const double on_screen = still_seen_at == Clock::time_point{} ? -1 : seconds_since(still_seen_at);
          event(fmt::format("last still {}, {:.2f} s after the scroll began, {:.2f} s after it came on screen",
                            still_drawn ? "drawn" : "failed: " + shown.error,
                            scrolled_at == Clock::time_point{} ? -1 : seconds_since(scrolled_at), on_screen));
          if (still_drawn) shoot("hostile_last_still_drawn");
          continue;
        }
        if (ended[i]) continue;
        ended[i] = true;
        event(candidate_end(i, shown));
      }
    }
    std::optional<ui::ItemProbe::Item> settings_item;
    if (const ui::ItemProbe::Item* item = probe.find("Settings")) settings_item = *item;
    probe.items.clear();
    switch (stage) {
      case Stage::Opening:
        if (toward_grids(app, selected, game_selected)) stage = Stage::Listing;
        return true;
      case Stage::Listing:
        if (listed_at == Clock::time_point{}) {
          if (!is_loaded(app.image_page.possible_images_rx.read())) return true;
          listed_at = Clock::now();
          event("listing shown");
          ui::services().probe = &probe;
          return true;
        }
        if (seconds_since(listed_at) < 2) return true;
        shoot("hostile_before_scroll");
        scrolled_at = Clock::now();
        event("scrolling to the list's end");
        wheel(5);
        stage = Stage::AtTheEnd;
        return true;
      case Stage::AtTheEnd:
        if (seconds_since(scrolled_at) < 25) return true;
        shoot("hostile_at_the_end");
        if (!still_drawn) event("last still not drawn 25 s after the scroll began");
        back_at = Clock::now();
        event("scrolling back to the top");
        wheel(4);
        stage = Stage::Back;
        return true;
      case Stage::Back: {
        if (seconds_since(back_at) < 3) return true;
        // The side menu's items are seen by the probe in each frame.
        if (!settings_item) {
          glfwPostEmptyEvent();
          return true;
        }
        shoot("hostile_back_at_the_top");
        settings_click.click(*settings_item, *cache, event);
        stage = Stage::Clicked;
        return true;
      }
      case Stage::Clicked:
        if (!settings_click.settings_shown(app, event)) return true;
        settings_at = Clock::now();
        stage = Stage::Settings;
        return true;
      case Stage::Settings:
        if (seconds_since(settings_at) < 2) return true;
        event("close requested");
        return false;
      default:
        return true;
    }
  }};
  Status run = ui::run_window_with(take_app(server.world), ui::WindowOptions{false, false}, hook);
  event("window closed");
  ticker.stop();
  ASSERT_TRUE(run) << run.error().detailed();
  EXPECT_TRUE(still_drawn) << "the last still was not drawn";
}

}  // namespace
}  // namespace kelpo
