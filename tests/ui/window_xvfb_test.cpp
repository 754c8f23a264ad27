// The real window on an X server of its own: Xvfb with Mesa's software
// OpenGL. Screenshots of each page go to SCREENSHOT_FOLDER as PNG files (look
// at them after a change of the window's drawing); the colours of the
// background and the text are sampled from the pixels.
#include "ui/window.h"

#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// Xlib names its int result type Status, as Kelpo names its own.
#undef Status
#include <signal.h>
#include <stb/stb_image_write.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "os/process.h"
#include "ui_world.h"

// GLFW's X11 access, declared here rather than through glfw3native.h, which
// would need the XRandR headers.
extern "C" Display* glfwGetX11Display(void);
extern "C" Window glfwGetX11Window(GLFWwindow* window);

namespace kelpo {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::hand_made;
using testing::kelpo_made;
using testing::ScopedEnv;

// An Xvfb server started for one test and ended with it.
class Xvfb {
 public:
  Xvfb() {
    std::optional<fs::path> program = os::find_program("Xvfb");
    if (!program) return;
    int ends[2];
    if (pipe(ends) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ends[0]);
      const std::string fd = std::to_string(ends[1]);
      execl(program->c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten",
            "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ends[1]);
    std::string number;
    char c;
    while (read(ends[0], &c, 1) == 1 && c != '\n') number += c;
    close(ends[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

// The pixels of the current GLFW window as the X server shows them.
struct Screenshot {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;

  Rgb at(int x, int y) const {
    const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
  int count(Rgb colour, int left, int top, int right, int bottom) const {
    int n = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) n += at(x, y) == colour;
    }
    return n;
  }
  bool save(const fs::path& path) const {
    fs::create_directories(path.parent_path());
    return stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3) != 0;
  }
};

Screenshot take_screenshot() {
  Screenshot shot;
  GLFWwindow* window = glfwGetCurrentContext();
  Display* display = glfwGetX11Display();
  XSync(display, False);
  XWindowAttributes attributes;
  const Window target = glfwGetX11Window(window);
  XGetWindowAttributes(display, target, &attributes);
  XImage* image = XGetImage(display, target, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return shot;
  shot.width = attributes.width;
  shot.height = attributes.height;
  shot.rgb.resize(static_cast<std::size_t>(shot.width) * shot.height * 3);
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      std::uint8_t* out = &shot.rgb[(static_cast<std::size_t>(y) * shot.width + x) * 3];
      out[0] = static_cast<std::uint8_t>((pixel & image->red_mask) >> 16);
      out[1] = static_cast<std::uint8_t>((pixel & image->green_mask) >> 8);
      out[2] = static_cast<std::uint8_t>(pixel & image->blue_mask);
    }
  }
  XDestroyImage(image);
  return shot;
}

fs::path screenshot_path(const std::string& name) { return fs::path(SCREENSHOT_FOLDER) / (name + ".png"); }

class RealWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (xvfb_.display().empty()) GTEST_FAIL() << "Xvfb could not be started (Debian package xvfb)";
  }
  Xvfb xvfb_;
  ScopedEnv display_{"DISPLAY", xvfb_.display()};
  ScopedEnv wayland_{"WAYLAND_DISPLAY", std::nullopt};
  ScopedEnv software_gl_{"LIBGL_ALWAYS_SOFTWARE", "1"};
};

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

std::unique_ptr<UiApp> take_app(WindowWorld& world) {
  auto app = std::make_unique<UiApp>();
  *app = std::move(world.app);
  return app;
}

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
    Screenshot shot = take_screenshot();
    EXPECT_TRUE(shot.save(screenshot_path(steps[step].name))) << steps[step].name;
    shots[steps[step].name] = std::move(shot);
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
    // The headings and labels are drawn in the text colour, without blending
    // at the font's own size.
    EXPECT_GT(shot.count(kText, 216, 0, shot.width, 120), 200) << name << ": text in the text colour";
  }
  // The side panel: the logo's frame colour, and on Import Games the orange
  // import button low in the panel.
  const Screenshot& import = shots["import_games"];
  EXPECT_GT(import.count(Rgb{255, 170, 94}, 0, import.height - 200, 216, import.height), 3000);
  const Screenshot& error = shots["import_games_error"];
  EXPECT_GT(error.count(Rgb{255, 0, 0}, 0, error.height - 60, 216, error.height), 50) << "the error in red";
  EXPECT_EQ(shots["backup"].count(Rgb{255, 170, 94}, 0, import.height - 200, 216, import.height), 0)
      << "no import button on the Backup page";
}

TEST_F(RealWindow, DrawsOnlyAFewFramesWhileIdle) {
  WindowWorld world;
  world.epic.send(Loaded<ScanResult>{testing::games({"Sample Quest"})});
  std::atomic<int> frames{0};
  std::atomic<bool> measuring{false}, done{false};
  int idle_frames = -1;
  std::thread timer;
  ui::FrameHook hook{[&](UiApp&, int frame) {
    if (done) return false;
    if (measuring) {
      ++frames;
      return true;
    }
    if (frame < 10) {
      glfwPostEmptyEvent();
      return true;
    }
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
  EXPECT_GE(idle_frames, 0);
  EXPECT_LE(idle_frames, 5) << "frames drawn in two seconds without input";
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
    execl(KELPO_BINARY, "kelpo", "--no-vsync", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(child, 0);
  Display* display = XOpenDisplay(xvfb_.display().c_str());
  ASSERT_NE(display, nullptr);
  std::optional<Window> window;
  for (int i = 0; i < 300 && !window; ++i) {
    std::this_thread::sleep_for(100ms);
    window = find_window(display, DefaultRootWindow(display), "Kelpo");
  }
  EXPECT_TRUE(window) << "no window titled Kelpo";
  if (window) {
    std::this_thread::sleep_for(1500ms);  // the scans fail fast; let the frames land
    XWindowAttributes attributes;
    XGetWindowAttributes(display, *window, &attributes);
    XImage* image = XGetImage(display, *window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    Screenshot shot{attributes.width, attributes.height, {}};
    shot.rgb.resize(static_cast<std::size_t>(shot.width) * shot.height * 3);
    for (int y = 0; y < shot.height; ++y) {
      for (int x = 0; x < shot.width; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        std::uint8_t* out = &shot.rgb[(static_cast<std::size_t>(y) * shot.width + x) * 3];
        out[0] = static_cast<std::uint8_t>((pixel >> 16) & 0xff);
        out[1] = static_cast<std::uint8_t>((pixel >> 8) & 0xff);
        out[2] = static_cast<std::uint8_t>(pixel & 0xff);
      }
    }
    XDestroyImage(image);
    EXPECT_TRUE(shot.save(screenshot_path("kelpo_program")));
    EXPECT_EQ(shot.at(shot.width - 20, shot.height - 20), kBackground);
    EXPECT_GT(shot.count(kText, 216, 0, shot.width, 120), 200);
  }
  XCloseDisplay(display);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

TEST(NoDisplay, EndsWithStatusOneAndTheReason) {
  testing::TempDir dir;
  ScopedEnv appdata("APPDATA", (dir / "AppData").string());
  ScopedEnv display("DISPLAY", std::nullopt);
  ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  auto ran = os::run_captured(KELPO_BINARY, {}, os::StartOptions{.timeout = std::chrono::milliseconds(60000)});
  ASSERT_TRUE(ran);
  EXPECT_EQ(ran->status.code, 1);
  EXPECT_NE(ran->standard_error.find("Error: Could not initialize: "), std::string::npos) << ran->standard_error;
}

}  // namespace
}  // namespace kelpo
