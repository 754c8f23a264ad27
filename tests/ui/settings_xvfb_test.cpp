// The Settings page in the real window on an X server of its own (Xvfb with
// Mesa's software OpenGL): screenshots of the whole page, scrolled, with the
// save bar, saved as PNG files in SCREENSHOT_FOLDER (look at them after a
// change of the page's drawing); and the API key field's pixels, which must
// never depend on the key's text.
#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// Xlib names its int result type Status, as Kelpo names its own.
#undef Status
#include <imgui_internal.h>
#include <signal.h>
#include <stb/stb_image_write.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>

#include "os/process.h"
#include "settings_world.h"
#include "ui/window.h"

extern "C" Display* glfwGetX11Display(void);
extern "C" Window glfwGetX11Window(GLFWwindow* window);

namespace kelpo {
namespace {
namespace fs = std::filesystem;
using testing::platform_of;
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
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

struct Screenshot {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;

  bool same_at(const Screenshot& other, int x, int y) const {
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
    return rgb[at] == other.rgb[at] && rgb[at + 1] == other.rgb[at + 1] && rgb[at + 2] == other.rgb[at + 2];
  }
  bool save(const fs::path& path) const {
    fs::create_directories(path.parent_path());
    return stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3) != 0;
  }
};

Screenshot take_screenshot() {
  Screenshot shot;
  Display* display = glfwGetX11Display();
  XSync(display, False);
  const Window target = glfwGetX11Window(glfwGetCurrentContext());
  XWindowAttributes attributes;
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

// Scrolls the Settings page's scroll area to `y` (beyond the end: the end).
void scroll_page_to(float y) {
  for (ImGuiWindow* window : GImGui->Windows) {
    if (std::string_view(window->Name).starts_with("##central/page_")) ImGui::SetScrollY(window, y);
  }
}

// The Settings page with every panel switched on and something in each.
struct FilledSettings : testing::UiWorld {
  FilledSettings() {
    testing::open_settings(*this, true);
    app.settings.steamgrid_db.enabled = true;
    app.settings_unsaved = true;
    platform_of<GogPlatform>(app).settings().location = (dir / "GOG Galaxy").string();
    auto& standalone = platform_of<StandalonePlatform>(app);
    const fs::path games = dir / "Games";
    fs::create_directories(games);
    standalone.settings().scan_directories = {games.string(), (dir / "Old Games").string()};
    standalone.settings().selected_executables = {(games / "Foo" / "Binaries" / "alpha.exe").string()};
    standalone.candidate_state() = CandidatesFound{{
        {"Death Stranding 2", games / "Death Stranding 2", games / "Death Stranding 2" / "DS2.exe"},
        {"Foo", games / "Foo", games / "Foo" / "Binaries" / "alpha.exe"},
        {"Foo", games / "Foo", games / "Foo" / "Binaries" / "beta.exe"},
    }};
  }
};

std::unique_ptr<UiApp> take_app(testing::UiWorld& world) {
  auto app = std::make_unique<UiApp>();
  *app = std::move(world.app);
  return app;
}

class SettingsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (xvfb_.display().empty()) GTEST_FAIL() << "Xvfb could not be started (Debian package xvfb)";
  }
  Xvfb xvfb_;
  ScopedEnv display_{"DISPLAY", xvfb_.display()};
  ScopedEnv wayland_{"WAYLAND_DISPLAY", std::nullopt};
  ScopedEnv software_gl_{"LIBGL_ALWAYS_SOFTWARE", "1"};
};

// Steps of a window run: each draws a few frames, then shoots and prepares
// the next.
struct Step {
  std::string name;
  std::function<void(UiApp&)> then;
};

struct Shots {
  std::map<std::string, Screenshot> by_name;
  ui::ItemProbe probe;                                 // of the frame being drawn
  ui::ItemProbe last;                                  // of the frame shot last
  std::map<std::string, ui::ItemProbe::Item> fields;  // the key field, per shot
};

Status run_steps(std::unique_ptr<UiApp> app, std::vector<Step>& steps, Shots& shots) {
  std::size_t step = 0;
  int frames_in_step = 0;
  ui::FrameHook hook{[&](UiApp& state, int) {
    glfwPostEmptyEvent();
    ui::services().probe = &shots.probe;
    if (++frames_in_step < 6) {
      shots.probe.items.clear();
      return true;
    }
    frames_in_step = 0;
    Screenshot shot = take_screenshot();
    EXPECT_TRUE(shot.save(screenshot_path(steps[step].name))) << steps[step].name;
    shots.by_name[steps[step].name] = std::move(shot);
    if (const auto* field = shots.probe.find("Authentication key")) shots.fields[steps[step].name] = *field;
    shots.last = std::move(shots.probe);
    shots.probe.items.clear();
    steps[step].then(state);
    return ++step < steps.size();
  }};
  return ui::run_window_with(std::move(app), ui::WindowOptions{false, false}, hook);
}

TEST_F(SettingsWindow, TheWholePageScrolledWithTheSaveBar) {
  FilledSettings world;
  world.app.settings.steamgrid_db.auth_key = "0123456789abcdef0123456789abcdef";
  std::vector<Step> steps = {
      {"settings_top", [](UiApp&) { scroll_page_to(650.f); }},
      {"settings_middle", [](UiApp&) { scroll_page_to(1300.f); }},
      {"settings_lower", [](UiApp&) { scroll_page_to(1e6f); }},  // clamped to the end
      {"settings_bottom", [](UiApp&) {}},
  };
  Shots shots;
  Status run = run_steps(take_app(world), steps, shots);
  ASSERT_TRUE(run) << run.error().detailed();
  ASSERT_EQ(shots.by_name.size(), steps.size());
  EXPECT_TRUE(shots.last.contains("Version: 1.11.0")) << "the page's end is drawn";
  EXPECT_TRUE(shots.last.contains("Unsaved changes"));
}

// Two keys of the same length give the same pixels everywhere; a key and no
// key differ in the field only where the mask characters are (and in the
// paste button, which shows only without a key).
TEST_F(SettingsWindow, TheKeyFieldShowsOnlyMaskCharacters) {
  testing::UiWorld world;
  testing::open_settings(world, false);
  world.app.settings.steamgrid_db.enabled = true;
  const std::string key = "KEYTEXT1234567890";
  world.app.settings.steamgrid_db.auth_key = key;
  float mask_width = 0, padding = 0;
  std::vector<Step> steps = {
      {"settings_key_known",
       [&](UiApp& app) {
         mask_width = ImGui::CalcTextSize("*").x;
         padding = ImGui::GetStyle().FramePadding.x;
         app.settings.steamgrid_db.auth_key = "ZYXWVUTSRQPONMLKJ";
       }},
      {"settings_key_other", [](UiApp& app) { app.settings.steamgrid_db.auth_key.reset(); }},
      {"settings_key_empty", [](UiApp&) {}},
  };
  Shots shots;
  Status run = run_steps(take_app(world), steps, shots);
  ASSERT_TRUE(run) << run.error().detailed();
  ASSERT_EQ(shots.by_name.size(), steps.size());
  const Screenshot& known = shots.by_name["settings_key_known"];
  const Screenshot& other = shots.by_name["settings_key_other"];
  const Screenshot& empty = shots.by_name["settings_key_empty"];
  ASSERT_TRUE(shots.fields.contains("settings_key_known"));
  const ui::ItemProbe::Item field = shots.fields["settings_key_known"];

  int differing = 0;
  for (int y = 0; y < known.height; ++y) {
    for (int x = 0; x < known.width; ++x) differing += !known.same_at(other, x, y);
  }
  EXPECT_EQ(differing, 0) << "pixels that depend on the key's text";

  // Inside the field, the masked key and the empty field differ only in the
  // run of mask characters after the field's left padding.
  const float text_left = field.min.x + padding;
  const float text_right = text_left + mask_width * static_cast<float>(key.size()) + 2.f;
  int in_mask = 0, outside_mask = 0;
  for (int y = static_cast<int>(field.min.y); y < static_cast<int>(field.max.y); ++y) {
    for (int x = static_cast<int>(field.min.x); x < static_cast<int>(field.max.x); ++x) {
      if (known.same_at(empty, x, y)) continue;
      (x >= text_left - 1 && x <= text_right ? in_mask : outside_mask) += 1;
    }
  }
  EXPECT_GT(in_mask, 0) << "the mask characters are drawn";
  EXPECT_EQ(outside_mask, 0);
}

}  // namespace
}  // namespace kelpo
