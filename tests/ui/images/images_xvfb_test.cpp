// The Images page in the real window on an X server of its own (Xvfb with
// Mesa's software OpenGL), with artwork files in PNG, JPEG, WebP and ICO made
// by the test and candidates from a SteamGridDB stand-in on loopback. The
// screenshots go to SCREENSHOT_FOLDER; the fixture colours are sampled from
// the pixels.
#include "ui/window.h"

#include <gtest/gtest.h>

// Before X11, whose macros (Success, Status) clash with the server's names.
#include "../ui_world.h"
#include "images_server.h"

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

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "os/process.h"
#include "ui/images/images_page.h"
#include "ui/widgets.h"

extern "C" Display* glfwGetX11Display(void);
extern "C" Window glfwGetX11Window(GLFWwindow* window);

namespace kelpo {
namespace {
namespace fs = std::filesystem;
using testing::hand_made;
using testing::Rgba;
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
  // Pixels within `tolerance` of `colour` in each channel.
  int count_near(Rgb colour, int tolerance) const {
    int n = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const Rgb p = at(x, y);
        n += std::abs(p.r - colour.r) <= tolerance && std::abs(p.g - colour.g) <= tolerance &&
             std::abs(p.b - colour.b) <= tolerance;
      }
    }
    return n;
  }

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



class ImagesWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (xvfb_.display().empty()) GTEST_FAIL() << "Xvfb could not be started (Debian package xvfb)";
  }
  Xvfb xvfb_;
  ScopedEnv display_{"DISPLAY", xvfb_.display()};
  ScopedEnv wayland_{"WAYLAND_DISPLAY", std::nullopt};
  ScopedEnv software_gl_{"LIBGL_ALWAYS_SOFTWARE", "1"};
};

// Fixture colours, one per file format, far from the window's own colours.
const Rgba kRed{230, 30, 40}, kGreen{40, 200, 60}, kBlue{40, 80, 230}, kYellow{240, 230, 20};
const Rgba kWhite{255, 255, 255};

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

  fs::path grid() const { return steam / "userdata" / "12345678" / "config" / "grid"; }

  ImagesWindowWorld() {
    app.settings.steamgrid_db.auth_key = "key";
    app.page = MenuPage::Images;
    add_user("12345678", {gravity, moon, sample, solitaire, hand_made("Without Art")});
    // One grid picture per format; the ICO and the JPEG carry .png names as
    // Steam's grid folders often do.
    testing::write_file(grid() / fmt::format("{}p.png", gravity.app_id), grid_picture("png", kRed, 200, 300));
    testing::write_file(grid() / fmt::format("{}p.jpg", moon.app_id), grid_picture("jpg", kGreen, 200, 300));
    testing::write_file(grid() / fmt::format("{}p.webp", sample.app_id), grid_picture("webp", kBlue, 200, 300));
    testing::write_file(grid() / fmt::format("{}p.png", solitaire.app_id), grid_picture("ico", kYellow, 200, 255));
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

fs::path screenshot_path(const std::string& name) { return fs::path(SCREENSHOT_FOLDER) / (name + ".png"); }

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
    Screenshot shot = take_screenshot();
    EXPECT_TRUE(shot.save(screenshot_path(steps[step].name))) << steps[step].name;
    shots[steps[step].name] = std::move(shot);
    steps[step].then(app);
    return ++step < steps.size();
  }};
  auto app = std::make_unique<UiApp>();
  *app = std::move(world.app);
  Status run = ui::run_window_with(std::move(app), ui::WindowOptions{false, false}, hook);
  ASSERT_TRUE(run) << run.error().detailed();
  ASSERT_EQ(shots.size(), steps.size());

  auto rgb = [](Rgba c) { return Rgb{c.r, c.g, c.b}; };
  // The grid shows the four files, each in its own colour (JPEG near it).
  const Screenshot& grid = shots["images_shortcut_grid"];
  for (Rgba colour : {kRed, kGreen, kBlue, kYellow}) {
    EXPECT_GT(grid.count_near(rgb(colour), 12), 1000) << int(colour.r) << "," << int(colour.g) << "," << int(colour.b);
  }
  // The overview shows the six kinds: every colour, and a lot of it.
  const Screenshot& overview = shots["images_overview"];
  for (Rgba colour : {kRed, kGreen, kBlue, kYellow}) EXPECT_GT(overview.count_near(rgb(colour), 12), 3000);
  // The candidates are the server's thumbnails.
  const Screenshot& candidates = shots["images_candidates"];
  for (Rgba colour : {kRed, kGreen, kBlue, kYellow}) EXPECT_GT(candidates.count_near(rgb(colour), 12), 500);
  EXPECT_FALSE(world.api.targets_from("/thumb/").empty());
  // The results panel: text, no artwork.
  EXPECT_LT(shots["images_search_results"].count_near(rgb(kRed), 12), 50);
}

}  // namespace
}  // namespace kelpo
