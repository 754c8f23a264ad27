// The real window on an X server of its own: Xvfb with Mesa's software
// OpenGL. Screenshots of each page go to build/screenshots as PNG files (look
// at them after a change of the window's drawing); the colours of the
// background and the text are sampled from the pixels.
#include "ui/window.h"

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include "core/text.h"
#include "os/process.h"
#include "app/platform_scans.h"
#include "platforms/platforms_load.h"
#include "ui/fonts.h"
#include "ui/widgets.h"
#include "ui_world.h"
// After the headers above: it brings Xlib, whose macros clash with their names.
#include "xvfb_window.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <thread>

namespace kelpo {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::hand_made;
using testing::kelpo_made;
using testing::Rgb;
using testing::screenshot_of;
using testing::screenshot_path;
using testing::Screenshot;
using testing::ScopedEnv;
using testing::take_app;
using testing::shoot;

class RealWindow : public testing::XvfbWindowTest {};

// A world with one Steam user, a backup and an own shortcut, and three scans:
// one still running (the test finishes it), one with games, one failed.
struct WindowWorld : testing::UiWorld {
  testing::FedScan epic = add_scan("Epic Games", LoadLoading{});
  WindowWorld() {
    add_finished_scan("GOG", testing::games({"Alpha Centauri", "Beneath a Steel Sky", "Caesar III"}));
    add_finished_scan("Ubisoft Connect", fail("Ubisoft Connect is not installed"));
    add_user("12345678", {hand_made("Solitaire"), kelpo_made("Gravity Quest"), kelpo_made("Moon Lander")});
    testing::write_file(config / "backup" / "12345678-2024-03-09-14-05-59-shortcuts.vdf",
                        testing::shortcuts_file_bytes({hand_made("Solitaire")}));
    testing::write_file(config / "backup" / "12345678-2024-05-01-08-00-00-shortcuts.vdf",
                        testing::shortcuts_file_bytes({hand_made("Solitaire"), kelpo_made("Moon Lander")}));
  }
};

const Rgb kBackground{13, 43, 69};
const Rgb kText{255, 212, 163};

TEST_F(RealWindow, ShowsEveryPageInItsColours) {
  WindowWorld world;
  std::map<std::string, Screenshot> shots;
  // Each step draws a few frames, then shoots; the steps change the page or
  // finish the running scan.
  struct Step {
    const char* name;
    std::function<void(UiApp&)> then;
  };
  std::vector<Step> steps = {
      {"import_games_scanning", [&](UiApp&) { world.epic.send(Loaded<ScanResult>{testing::games({"Sample Quest"})}); }},
      {"import_games", [](UiApp& app) { app.page = MenuPage::Backup; }},
      {"backup", [](UiApp& app) { app.page = MenuPage::Disconnect; }},
      {"disconnect", [](UiApp& app) {
         app.page = MenuPage::ImportGames;
         app.import_progress =
             make_watch_channel<ImportProgress>(progress::Error{"Steam user data folder not found"}).second;
       }},
      {"import_games_error", [](UiApp&) {}},
  };
  std::size_t step = 0;
  int frames_in_step = 0;
  ui::FrameHook hook{[&](UiApp& app, int) {
    glfwPostEmptyEvent();  // keep frames coming while the test walks the pages
    if (++frames_in_step < 6) return true;
    frames_in_step = 0;
    shots[steps[step].name] = shoot(steps[step].name);
    steps[step].then(app);
    return ++step < steps.size();
  }};
  Status run = ui::run_window_with(take_app(world), ui::WindowOptions{false, false}, hook);
  ASSERT_TRUE(run) << run.error().detailed();
  ASSERT_EQ(shots.size(), steps.size());

  for (auto& [name, shot] : shots) {
    ASSERT_GT(shot.width, 400) << name;
    // Bottom right corner: empty central panel.
    EXPECT_EQ(shot.at(shot.width - 20, shot.height - 20), kBackground) << name;
    // The headings and labels are drawn in the text colour (anti-aliased at
    // their edges).
    EXPECT_GT(shot.count_near(kText, 24, 216, 0, shot.width, 120), 200) << name << ": text in the text colour";
  }
  // The side panel: on Import Games the orange import button under the menu
  // (whose last entry, "Disconnect", ends at y 256), the error under it.
  const Screenshot& import = shots["import_games"];
  EXPECT_GT(import.count(Rgb{255, 170, 94}, 0, 256, 216, 400), 3000);
  EXPECT_EQ(import.count(Rgb{255, 170, 94}, 0, 400, 216, import.height), 0) << "nothing of the button lower";
  const Screenshot& error = shots["import_games_error"];
  EXPECT_GT(error.count_near(Rgb{255, 0, 0}, 24, 0, 350, 216, 450), 50) << "the error in red, under the button";
  EXPECT_EQ(shots["backup"].count(Rgb{255, 170, 94}, 0, 256, 216, import.height), 0)
      << "no import button on the Backup page";
}

// Also once the keyboard has moved the focus, which stays framed: the
// frame is drawn as it stands, nothing animates it.
TEST_F(RealWindow, DrawsOnlyAFewFramesWhileIdle) {
  for (const char* keys : {"", "Down Down ctrl+Tab Down"}) {
    WindowWorld world;
    world.epic.send(Loaded<ScanResult>{testing::games({"Sample Quest"})});
    std::atomic<int> frames{0};
    std::atomic<bool> measuring{false}, done{false};
    int idle_frames = -1;
    bool focus_shown = false;
    std::thread timer;
    ui::FrameHook hook{[&](UiApp&, int frame) {
      if (done) return false;
      if (measuring) {
        ++frames;
        return true;
      }
      if (frame == 0) glfwFocusWindow(glfwGetCurrentContext());
      if (frame == 10 && *keys) {
        const std::string command = fmt::format("xdotool key --delay 50 {}", keys);
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
      }
      if (frame < 20) {
        glfwPostEmptyEvent();
        return true;
      }
      focus_shown = !ImGui::GetCurrentContext()->NavDisableHighlight;
      measuring = true;
      timer = std::thread([&] {
        std::this_thread::sleep_for(2s);
        idle_frames = frames;
        done = true;
        glfwPostEmptyEvent();
      });
      return true;
    }};
    Status run = ui::run_window_with(take_app(world), ui::WindowOptions{false, false}, hook);
    if (timer.joinable()) timer.join();
    ASSERT_TRUE(run) << run.error().detailed();
    EXPECT_GE(idle_frames, 0) << keys;
    EXPECT_EQ(focus_shown, *keys != '\0') << keys;
    EXPECT_LE(idle_frames, 5) << "frames drawn in two seconds without input, after keys: " << keys;
  }
}

TEST_F(RealWindow, ClosingWaitsForARunningTask) {
  WindowWorld world;
  world.epic.send(Loaded<ScanResult>{testing::games({"Sample Quest"})});
  auto finished = std::make_shared<std::atomic<bool>>(false);
  world.app.import_running->store(true);
  auto running = world.app.import_running;
  world.app.runtime->spawn_blocking([finished, running] {
    std::this_thread::sleep_for(500ms);
    finished->store(true);
    running->store(false);
  });
  ui::FrameHook hook{[](UiApp&, int frame) { return frame < 2; }};
  Status run = ui::run_window_with(take_app(world), ui::WindowOptions{false, false}, hook);
  ASSERT_TRUE(run);
  EXPECT_TRUE(finished->load()) << "run_window returned before the task ended";
}

TEST_F(RealWindow, FullScreenCoversTheScreen) {
  for (bool fullscreen : {false, true}) {
    WindowWorld world;
    int width = 0, height = 0;
    ui::FrameHook hook{[&](UiApp&, int) {
      glfwGetWindowSize(glfwGetCurrentContext(), &width, &height);
      return false;
    }};
    ASSERT_TRUE(ui::run_window_with(take_app(world), ui::WindowOptions{true, fullscreen}, hook));
    EXPECT_EQ(width == 1280 && height == 800, fullscreen) << width << " x " << height;
  }
}

// The window that `kelpo` itself opens, found on the X server by its title.
// (Its icon is not looked at here: GLFW sets it only under a window manager
// that announces icon support, and Xvfb runs none.)
std::optional<Window> find_window(Display* display, Window parent, std::string_view title) {
  Window root_return, parent_return;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, parent, &root_return, &parent_return, &children, &count)) return std::nullopt;
  std::optional<Window> found;
  for (unsigned int i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name) {
      if (title == name) found = children[i];
      XFree(name);
    }
    if (!found) found = find_window(display, children[i], title);
  }
  if (children) XFree(children);
  return found;
}

TEST_F(RealWindow, TheProgramOpensItsWindowTitledKelpo) {
  testing::TempDir dir;
  ScopedEnv appdata("APPDATA", (dir / "AppData").string());
  const pid_t child = fork();
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the test
    execl(testing::kelpo_program().c_str(), "kelpo", "--no-vsync", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(child, 0);
  // Ended however the test ends: no process is left behind.
  struct EndChild {
    pid_t pid;
    ~EndChild() {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } end_child{child};
  Display* display = XOpenDisplay(xvfb_.display().c_str());
  ASSERT_NE(display, nullptr);
  // Xlib's default handler ends the process on any error, such as asking
  // about a window that has just gone; here an error only means "not yet".
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  std::optional<Window> window;
  while (!window && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
    window = find_window(display, DefaultRootWindow(display), "Kelpo");
  }
  EXPECT_TRUE(window) << "no window titled Kelpo";
  if (window) {
    // The first frames may take a while on a loaded machine: look again
    // until the page is drawn (within one minute of the start).
    Screenshot shot;
    while (std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(200ms);
      shot = screenshot_of(display, *window);
      if (shot.width > 0 && shot.at(shot.width - 20, shot.height - 20) == kBackground &&
          shot.count_near(kText, 24, 216, 0, shot.width, 120) > 200) {
        break;
      }
    }
    ASSERT_GT(shot.width, 0);  // ends the test; the child is ended all the same
    EXPECT_TRUE(shot.save(screenshot_path("kelpo_program")));
    EXPECT_EQ(shot.at(shot.width - 20, shot.height - 20), kBackground);
    EXPECT_GT(shot.count_near(kText, 24, 216, 0, shot.width, 120), 200);
  }
  XCloseDisplay(display);
}

TEST(NoDisplay, EndsWithStatusOneAndTheReason) {
  testing::TempDir dir;
  ScopedEnv appdata("APPDATA", (dir / "AppData").string());
  ScopedEnv display("DISPLAY", std::nullopt);
  ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  auto ran = os::run_captured(testing::kelpo_program(), {}, os::StartOptions{.timeout = std::chrono::milliseconds(60000)});
  ASSERT_TRUE(ran);
  EXPECT_EQ(ran->status.code, 1);
  EXPECT_NE(ran->standard_error.find("Error: Could not initialize: "), std::string::npos) << ran->standard_error;
}

}  // namespace
}  // namespace kelpo

namespace kelpo {
namespace {
using testing::Rgb;
using testing::Screenshot;
using testing::shoot;
using testing::take_app;

const Rgb kOrange{255, 170, 94};

// The child window the central panel shows its page in (the page's scroll area).
ImGuiWindow* page_area() {
  for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
    if (window->ParentWindow && std::string_view(window->ParentWindow->Name) == "Page##central" && window->WasActive) {
      return window;
    }
  }
  return nullptr;
}

// Steps of a window run: each draws a few frames, shoots the screen, then
// changes the state for the next.
struct Walk {
  struct Step {
    std::string name;
    std::function<void(UiApp&)> then;
  };
  std::vector<Step> steps;
  std::map<std::string, Screenshot> shots;

  Status run(std::unique_ptr<UiApp> app) {
    std::size_t step = 0;
    int frames_in_step = 0;
    ui::FrameHook hook{[&](UiApp& state, int) {
      glfwPostEmptyEvent();
      if (++frames_in_step < 8) return true;
      frames_in_step = 0;
      shots[steps[step].name] = shoot(steps[step].name);
      if (steps[step].then) steps[step].then(state);
      return ++step < steps.size();
    }};
    return ui::run_window_with(std::move(app), ui::WindowOptions{false, false}, hook);
  }
};

TEST_F(RealWindow, DrawsNamesInEveryScriptAsWritten) {
  testing::UiWorld world;
  const std::vector<std::string> names = {"Ōkami HD", "Wiedźmin 3: Dziki Gon", "Ведьмак 3: Дикая Охота",
                                          "Η Οδύσσεια του Ομήρου", "大神 絶景版", "스타크래프트"};
  std::vector<ShortcutToImport> games;
  for (const std::string& name : names) games.push_back({hand_made(name)});
  world.add_finished_scan("GOG", games);
  std::vector<char32_t> missing;
  Walk walk;
  walk.steps = {{"import_games_names", [&](UiApp&) {
                   for (const std::string& name : names) {
                     for (char32_t c : ui::code_points_of(name)) {
                       if (!ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback(static_cast<ImWchar>(c))) {
                         missing.push_back(c);
                       }
                     }
                   }
                 }}};
  Status run = walk.run(take_app(world));
  ASSERT_TRUE(run) << run.error().detailed();
  EXPECT_TRUE(missing.empty()) << missing.size() << " characters are not in the atlas, first U+" << std::hex
                               << (missing.empty() ? 0 : static_cast<int>(missing[0]));
  // Each name's row holds text-coloured pixels.
  const Screenshot& shot = walk.shots["import_games_names"];
  for (int row = 0; row < static_cast<int>(names.size()); ++row) {
    const int top = 120 + row * 36;  // the rows below the platform heading
    EXPECT_GT(shot.count_near(kText, 60, 245, top, shot.width, top + 30), 20) << names[row];
  }
}

// Import Games scrolled far down, then Settings: Settings opens at its top,
// and so does Import Games when the user comes back.
TEST_F(RealWindow, SettingsOpensAtItsTopAfterAScrolledImportGames) {
  testing::UiWorld world;
  std::vector<ShortcutToImport> games;
  for (int i = 0; i < 300; ++i) games.push_back({hand_made(fmt::format("Game number {:03}", i))});
  world.add_finished_scan("GOG", games);
  world.app.platforms = load_platforms();
  float settings_scroll = -1.f;
  Walk walk;
  walk.steps = {
      {"import_games_top", [](UiApp&) { ImGui::SetScrollY(page_area(), 4000.f); }},
      {"import_games_scrolled", [](UiApp& app) { app.page = MenuPage::Settings; }},
      {"settings_after_scrolled_import_games", [&](UiApp&) { settings_scroll = page_area()->Scroll.y; }},
  };
  Status run = walk.run(take_app(world));
  ASSERT_TRUE(run) << run.error().detailed();
  EXPECT_EQ(settings_scroll, 0.f);
  // The scrolled list no longer shows its first rows: its top differs from
  // the unscrolled one, and Settings' top is the Settings page.
  const Screenshot& top = walk.shots["import_games_top"];
  const Screenshot& scrolled = walk.shots["import_games_scrolled"];
  EXPECT_NE(top.rgb, scrolled.rgb);
}

TEST_F(RealWindow, TheBackupPageListsTheBackupsARestoreMade) {
  WindowWorld world;
  world.app.page = MenuPage::Backup;
  ui::ItemProbe probe;
  const std::string older = path_text(world.config / "backup" / "12345678-2024-03-09-14-05-59-shortcuts.vdf");
  std::size_t listed_before = 0, listed_after = 0;
  Walk walk;
  walk.steps = {
      {"backup_before_restore", [&](UiApp& app) {
         listed_before = app.backups ? app.backups->size() : 0;
         ui::services().probe = &probe;
       }},
      {"backup_probed", [&](UiApp&) {
         // A real click through the X server on the older backup's button.
         const ui::ItemProbe::Item* item = probe.find(older);
         ASSERT_NE(item, nullptr);
         int left = 0, top = 0;
         glfwGetWindowPos(glfwGetCurrentContext(), &left, &top);
         const int x = left + static_cast<int>((item->min.x + item->max.x) / 2);
         const int y = top + static_cast<int>((item->min.y + item->max.y) / 2);
         const std::string command = fmt::format("xdotool mousemove {} {} click 1", x, y);
         ASSERT_EQ(std::system(command.c_str()), 0) << command;
       }},
      {"backup_clicked", [](UiApp&) {}},
      {"backup_after_restore", [&](UiApp& app) {
         listed_after = app.backups ? app.backups->size() : 0;
         ui::services().probe = nullptr;
       }},
  };
  Status run = walk.run(take_app(world));
  ASSERT_TRUE(run) << run.error().detailed();
  EXPECT_EQ(listed_before, 2u);
  EXPECT_EQ(listed_after, 3u) << "the backup the restore made first is listed";
}

class SmallScreen : public testing::XvfbWindowTest {
 protected:
  SmallScreen() : XvfbWindowTest("800x600x24") {}
};

// On an 800 x 600 screen the window fits, and the import button and the save
// bar are in view.
TEST_F(SmallScreen, TheWindowFitsWithTheImportButtonAndTheSaveBar) {
  testing::UiWorld world;
  world.add_finished_scan("GOG", testing::games({"Alpha Centauri", "Beneath a Steel Sky"}));
  world.app.platforms = load_platforms();
  Walk walk;
  walk.steps = {{"small_screen_import_games", [](UiApp& app) { app.page = MenuPage::Settings; }},
                {"small_screen_settings", {}}};
  Status run = walk.run(take_app(world));
  ASSERT_TRUE(run) << run.error().detailed();
  const Screenshot& import = walk.shots["small_screen_import_games"];
  ASSERT_GT(import.width, 0);
  EXPECT_LE(import.width, 800);
  EXPECT_LE(import.height, 600);
  EXPECT_GE(import.height, ui::kSmallestWindowSize.height);
  EXPECT_GT(import.count(kOrange, 0, 256, 216, 420), 3000) << "the import button, under the menu";
  const Screenshot& settings = walk.shots["small_screen_settings"];
  EXPECT_GT(settings.count(kOrange, 216, settings.height - 50, settings.width, settings.height), 100)
      << "the save button";
}

}  // namespace
}  // namespace kelpo

namespace kelpo {
namespace {
using testing::hand_made;
using testing::kelpo_made;
using testing::Screenshot;
using testing::shoot;
using testing::take_app;

// Names wider than the smallest window's page, one in Cyrillic, and one with
// a character beyond Unicode's basic plane (an emoji), drawn as the box.
const char* const kLongNames[] = {
    "The Elder Scrolls V: Skyrim Special Edition - Anniversary Upgrade with every Creation Club item",
    "Ведьмак 3: Дикая Охота - Издание Игра года с дополнениями Каменные сердца и Кровь и вино",
    "Party Pack \xF0\x9F\x8E\xAE Deluxe",
};

// Every page with text that may not fit, at the smallest window size and at
// the preferred one: long names on Import Games and Disconnect, the
// Settings sentence with its link, the Disconnect page's path headings and
// "Last restored". Look at the screenshots after a change of the layout.
TEST_F(RealWindow, LongNamesSentencesAndPathsAtTheSmallestAndThePreferredSize) {
  testing::UiWorld world;
  std::vector<ShortcutToImport> games;
  std::vector<ShortcutRecord> own = {hand_made("Solitaire")};
  for (const char* name : kLongNames) {
    games.push_back({hand_made(name)});
    own.push_back(kelpo_made(name));
  }
  games.push_back({hand_made("Sample Quest")});
  own.push_back(kelpo_made("Sample Quest"));
  world.add_finished_scan("Epic Games", games);
  world.add_user("12345678", own);
  world.add_user("1234567890", {kelpo_made("Sample Quest")});
  const std::filesystem::path backup = world.config / "backup" / "12345678-2024-03-09-14-05-59-shortcuts.vdf";
  testing::write_file(backup, testing::shortcuts_file_bytes({hand_made("Solitaire")}));
  world.app.settings.steamgrid_db.enabled = true;
  world.app.last_restored = backup;

  struct Step {
    std::string name;
    int width, height;
    MenuPage page;
  };
  std::vector<Step> steps;
  for (const ui::WindowSize size : {ui::kSmallestWindowSize, ui::kPreferredWindowSize}) {
    for (const auto& [page, name] : {std::pair{MenuPage::ImportGames, "import_games"},
                                     std::pair{MenuPage::Settings, "settings"},
                                     std::pair{MenuPage::Backup, "backup"},
                                     std::pair{MenuPage::Disconnect, "disconnect"}}) {
      steps.push_back({fmt::format("layout_{}x{}_{}", size.width, size.height, name), size.width, size.height, page});
    }
  }
  std::map<std::string, Screenshot> shots;
  std::size_t step = 0;
  int frames_in_step = 0;
  ui::FrameHook hook{[&](UiApp& app, int) {
    glfwPostEmptyEvent();
    if (frames_in_step++ == 0) {
      glfwSetWindowSize(glfwGetCurrentContext(), steps[step].width, steps[step].height);
      app.page = steps[step].page;
      return true;
    }
    int width = 0, height = 0;
    glfwGetFramebufferSize(glfwGetCurrentContext(), &width, &height);
    // A few frames at the new size, so the page has laid itself out there.
    if (frames_in_step < 8 || width != steps[step].width || height != steps[step].height) {
      return frames_in_step < 200;
    }
    frames_in_step = 0;
    shots[steps[step].name] = shoot(steps[step].name);
    return ++step < steps.size();
  }};
  Status run = ui::run_window_with(take_app(world), ui::WindowOptions{false, false}, hook);
  ASSERT_TRUE(run) << run.error().detailed();
  ASSERT_EQ(shots.size(), steps.size()) << "a step never reached its window size";
  for (const Step& each : steps) {
    const Screenshot& shot = shots[each.name];
    EXPECT_EQ(shot.width, each.width) << each.name;
    EXPECT_EQ(shot.height, each.height) << each.name;
    EXPECT_EQ(shot.at(shot.width - 20, shot.height - 20), kBackground) << each.name;
  }
}

}  // namespace
}  // namespace kelpo

namespace kelpo {
namespace {
using testing::hand_made;
using testing::Rgb;
using testing::Screenshot;
using testing::shoot;
using testing::take_app;

// A launcher whose scan finds the same games every time, so the way back
// from Settings (which scans again) shows them again.
class SteadyPlatform : public GameSource {
 public:
  explicit SteadyPlatform(std::vector<std::string> games) : games_(std::move(games)) {}
  std::unique_ptr<GameSource> clone_box() const override { return std::make_unique<SteadyPlatform>(*this); }
  std::string_view platform_name() const override { return "Epic"; }
  std::string_view code_name() const override { return "steady"; }
  bool is_enabled() const override { return true; }
  Result<std::vector<ShortcutToImport>> get_shortcuts() const override {
    std::vector<ShortcutToImport> found;
    for (const std::string& game : games_) found.push_back({hand_made(game)});
    return found;
  }
  std::string settings_toml() const override { return "enabled = true\n"; }

 private:
  std::vector<std::string> games_;
};

const Rgb kFocusMark{110, 200, 255};

// Gives each character of `text` beyond ASCII a key of its own in the X
// keyboard map of `display`, as a keyboard layout of its script would.
// (Otherwise xdotool lends such a character a spare key only while it types
// it, and a press that the window reads after the key is taken back gives no
// character.) Fails the test when the map has too few unused keys.
void give_keys_to(const std::string& display_name, std::string_view text) {
  Display* display = XOpenDisplay(display_name.c_str());
  ASSERT_NE(display, nullptr);
  int first = 0, last = 0, per_key = 0;
  XDisplayKeycodes(display, &first, &last);
  KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(first), last - first + 1, &per_key);
  std::vector<int> unused;
  for (int code = last; code >= first; --code) {
    const KeySym* syms = map + static_cast<std::ptrdiff_t>(code - first) * per_key;
    if (std::all_of(syms, syms + per_key, [](KeySym sym) { return sym == NoSymbol; })) unused.push_back(code);
  }
  XFree(map);
  std::vector<char32_t> given;
  for (char32_t c : ui::code_points_of(text)) {
    if (c < 0x80 || std::find(given.begin(), given.end(), c) != given.end()) continue;
    ASSERT_FALSE(unused.empty()) << "no unused key left for U+" << std::hex << static_cast<int>(c);
    // Latin-1 has keysyms of its own value; every other character, its
    // code point with bit 24 set.
    KeySym sym = c < 0x100 ? c : 0x01000000 | c;
    KeySym both[2] = {sym, sym};  // with and without Shift
    XChangeKeyboardMapping(display, unused.back(), 2, both, 1);
    unused.pop_back();
    given.push_back(c);
  }
  XSync(display, False);
  XCloseDisplay(display);
}

class KeyboardOnly : public testing::XvfbWindowTest {
 protected:
  KeyboardOnly() : XvfbWindowTest("640x500x24") {}
};

// Runs xdotool commands from a thread of its own, so the window draws on (and
// reads the keys) while they are typed.
class Typist {
 public:
  ~Typist() { wait(); }
  bool typing() const { return typing_; }
  // `command`: xdotool's command and arguments.
  void type(std::string command) {
    wait();
    typing_ = true;
    thread_ = std::thread([this, command = std::move(command)] {
      const std::string line = fmt::format("xdotool {}", command);
      EXPECT_EQ(std::system(line.c_str()), 0) << line;
      typing_ = false;
    });
  }
  void wait() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
  std::atomic<bool> typing_{false};
};

// The window at its smallest, driven by keys alone through the X server
// (xdotool; the pointer stays where the server put it): into the page,
// open the first game's name (an emoji in it) with F2 and keep it with Enter,
// untick and tick the next game with Space and Enter, rename it in four
// scripts with F2, to Settings and back by Ctrl+Tab and the menu, and an
// import started from the import button. Each step's screenshot shows the
// focus's frame; the name kept reaches shortcuts.vdf as it was, with its own
// app id.
TEST_F(KeyboardOnly, EveryStepOfAnImportFromTheKeys) {
  testing::UiWorld world;
  world.add_user("222", {hand_made("Hand Made")});
  const std::string emoji_name = "Party Pack \U0001F3AE Deluxe";
  world.app.platforms.push_back(
      std::make_unique<SteadyPlatform>(std::vector<std::string>{"Shovel Knight", emoji_name, "Tunic"}));
  world.app.platform_scans = spawn_platform_scans(*world.app.runtime, world.app.platforms);
  const std::uint32_t shovel = hand_made("Shovel Knight").app_id;
  const std::uint32_t party = hand_made(emoji_name).app_id;
  const std::string new_name = "Šovel Ωmega Жук ナイト";
  ui::ItemProbe probe;

  // Each step draws frames until the last keys are taken, shoots the
  // screen, checks the state and then types the keys of the next step.
  struct Step {
    std::string name;
    std::function<void(UiApp&)> check;
    std::string keys;  // xdotool's command and arguments
  };
  auto keys = [](std::string_view names) { return fmt::format("key --delay 150 {}", names); };
  // Text as words and spaces: `xdotool type` loses the spaces here, so a
  // space goes as the key.
  give_keys_to(xvfb_.display(), new_name);
  auto typed = [](std::string_view text) {
    std::string command;
    for (std::size_t at = 0; at <= text.size();) {
      const std::size_t end = std::min(text.find(' ', at), text.size());
      if (!command.empty()) command += " && xdotool key space && xdotool ";
      command += fmt::format("type --delay 150 '{}'", text.substr(at, end - at));
      at = end + 1;
    }
    return command;
  };
  std::vector<Step> steps = {
      {"keys_start", [](UiApp&) {}, keys("Down")},
      {"keys_first_game", [](UiApp&) {}, keys("F2")},
      {"keys_emoji_open", [&](UiApp& app) { EXPECT_EQ(app.renaming, party); }, keys("Return")},
      {"keys_emoji_kept",
       [&](UiApp& app) {
         EXPECT_FALSE(app.renaming);
         EXPECT_TRUE(app.renames.empty()) << "kept as it was: no rename";
       },
       keys("Down space")},
      {"keys_unticked",
       [&](UiApp& app) { EXPECT_EQ(app.settings.blacklisted_games, std::vector<std::uint32_t>{shovel}); },
       keys("Return")},
      {"keys_ticked", [](UiApp& app) { EXPECT_TRUE(app.settings.blacklisted_games.empty()); },
       keys("F2 ctrl+a")},
      {"keys_rename_open", [&](UiApp& app) { EXPECT_EQ(app.renaming, shovel); },
       typed(new_name)},
      {"keys_rename_typed", [](UiApp&) {}, keys("Return")},
      {"keys_renamed",
       [&](UiApp& app) {
         EXPECT_FALSE(app.renaming);
         EXPECT_EQ(app.renames, (RenameMap{{shovel, new_name}}));
       },
       keys("ctrl+Tab Down space")},
      {"keys_settings", [](UiApp& app) { EXPECT_EQ(app.page, MenuPage::Settings); }, keys("Up Return")},
      {"keys_back", [](UiApp& app) { EXPECT_EQ(app.page, MenuPage::ImportGames); }, keys("Down Down Down Down")},
      {"keys_import_button", [](UiApp&) {}, keys("Return")},
      {"keys_imported", [](UiApp&) {}, ""},
  };
  std::map<std::string, Screenshot> shots;
  std::size_t step = 0;
  int frames_in_step = 0;
  Typist typist;
  bool done_shown = false;
  ui::FrameHook hook{[&](UiApp& app, int frame) {
    glfwPostEmptyEvent();
    done_shown = probe.contains("Done importing games");
    probe.items.clear();
    if (frame == 0) {
      glfwFocusWindow(glfwGetCurrentContext());
      ui::services().probe = &probe;
      return true;
    }
    if (typist.typing() || ++frames_in_step < 10) return true;
    // The import runs on: its end is waited for before the last shot.
    if (step + 1 == steps.size() && !std::holds_alternative<progress::Done>(app.import_progress.read())) {
      return frames_in_step < 2000;
    }
    frames_in_step = 0;
    typist.wait();
    shots[steps[step].name] = shoot(steps[step].name);
    steps[step].check(app);
    if (step + 1 == steps.size()) {
      EXPECT_TRUE(done_shown);
      return false;
    }
    typist.type(steps[step].keys);
    ++step;
    return true;
  }};
  Status run = ui::run_window_with(take_app(world), ui::WindowOptions{false, false}, hook);
  typist.wait();
  ASSERT_TRUE(run) << run.error().detailed();
  ASSERT_EQ(shots.size(), steps.size());

  // The focus's frame: around the first game on the page, around the
  // Settings entry in the side panel, around the import button.
  EXPECT_EQ(shots["keys_start"].count(kFocusMark, 0, 0, 640, 500), 0) << "no focus before a key";
  // (The games are listed by name: the one with the emoji first, 36 pixels
  // above Shovel Knight.)
  EXPECT_GT(shots["keys_first_game"].count(kFocusMark, 216, 100, 640, 148), 100);
  EXPECT_GT(shots["keys_emoji_kept"].count(kFocusMark, 216, 100, 640, 148), 100) << "back on the game kept";
  EXPECT_GT(shots["keys_renamed"].count(kFocusMark, 216, 149, 640, 185), 100) << "back on the renamed game";
  EXPECT_GT(shots["keys_settings"].count(kFocusMark, 0, 160, 216, 205), 100);
  EXPECT_GT(shots["keys_import_button"].count(kFocusMark, 0, 260, 216, 360), 100);
  std::vector<std::string> names;
  for (const ShortcutRecord& record : world.shortcuts_of("222")) {
    names.push_back(record.app_name);
    if (record.app_name == emoji_name) {
      EXPECT_EQ(record.app_id, party) << "the app id of the name kept";
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Hand Made", emoji_name, new_name, "Tunic"}));
}

}  // namespace
}  // namespace kelpo

namespace kelpo {
namespace {
using testing::hand_made;
using testing::kelpo_made;
using testing::Screenshot;
using testing::shoot;
using testing::take_app;

// Every page opened from the side menu by its arrows and Enter, then Tab
// into it (Ctrl+Tab, then Tab): the focus's frame shows on a control of the
// page, never in the menu. On the Images page Tab goes on to a game's
// picture, which says the game's name (it has no artwork: a crossed box).
TEST_F(KeyboardOnly, EveryPageFromTheMenuThenTabIntoIt) {
  testing::UiWorld world;
  world.add_user("222", {kelpo_made("Gravity Quest"), hand_made("Hand Made")});
  testing::write_file(world.config / "backup" / "222-2024-03-09-14-05-59-shortcuts.vdf",
                      testing::shortcuts_file_bytes({hand_made("Hand Made")}));
  world.app.settings.steamgrid_db.auth_key = "key";  // the Images page in the menu
  world.app.platforms.push_back(std::make_unique<SteadyPlatform>(std::vector<std::string>{"Shovel Knight"}));
  world.app.platform_scans = spawn_platform_scans(*world.app.runtime, world.app.platforms);
  ui::ItemProbe probe;

  struct Step {
    std::string name;
    MenuPage page;
    std::string keys;  // typed after the step's screenshot
  };
  const auto open = [](int entry) {
    std::string keys = "ctrl+Tab Up Up Up Up Up";
    for (int i = 0; i < entry; ++i) keys += " Down";
    return keys + " Return ctrl+Tab Tab";
  };
  // The menu with an API key: Import Games, Images, Settings, Backup, Disconnect.
  std::vector<Step> steps = {
      {"keys_pages_start", MenuPage::ImportGames, "Down"},
      {"keys_pages_game", MenuPage::ImportGames, open(1)},
      {"keys_pages_images", MenuPage::Images, open(2)},
      {"keys_pages_settings", MenuPage::Settings, open(3)},
      {"keys_pages_backup", MenuPage::Backup, open(4)},
      {"keys_pages_disconnect", MenuPage::Disconnect, open(1)},
      {"keys_pages_images_again", MenuPage::Images, "Tab"},
  };
  // Tab on through the Images page until a picture has the focus.
  for (int i = 0; i < 8; ++i) steps.push_back({fmt::format("keys_pages_picture_{}", i), MenuPage::Images, "Tab"});
  std::map<std::string, Screenshot> shots;
  std::map<std::string, MenuPage> pages;
  bool picture_named = false;
  std::string named_step;
  std::size_t step = 0;
  int frames_in_step = 0;
  Typist typist;
  ui::FrameHook hook{[&](UiApp& app, int frame) {
    glfwPostEmptyEvent();
    // The picture's tooltip: the probe sees the name a second time.
    const bool named = probe.find("Gravity Quest", 1) != nullptr && app.page == MenuPage::Images;
    probe.items.clear();
    if (frame == 0) {
      glfwFocusWindow(glfwGetCurrentContext());
      ui::services().probe = &probe;
      return true;
    }
    if (typist.typing() || ++frames_in_step < 10) return true;
    frames_in_step = 0;
    typist.wait();
    shots[steps[step].name] = shoot(steps[step].name);
    pages[steps[step].name] = app.page;
    if (named && !picture_named) {
      picture_named = true;
      named_step = steps[step].name;
    }
    if (step + 1 == steps.size() || (picture_named && step >= 6)) return false;
    typist.type(fmt::format("key --delay 150 {}", steps[step].keys));
    ++step;
    return true;
  }};
  Status run = ui::run_window_with(take_app(world), ui::WindowOptions{false, false}, hook);
  typist.wait();
  ASSERT_TRUE(run) << run.error().detailed();

  for (const Step& s : steps) {
    if (!shots.contains(s.name) || s.name == "keys_pages_start") continue;
    EXPECT_EQ(pages[s.name], s.page) << s.name;
    // The side menu is 216 points wide; the page is the rest.
    EXPECT_GT(shots[s.name].count(kFocusMark, 216, 0, 640, 500), 100) << "no frame on the page: " << s.name;
    EXPECT_EQ(shots[s.name].count(kFocusMark, 0, 0, 214, 500), 0) << "a frame in the menu: " << s.name;
  }
  EXPECT_TRUE(picture_named) << "Tab never reached a game's picture, or it did not say the game's name";
}

}  // namespace
}  // namespace kelpo
