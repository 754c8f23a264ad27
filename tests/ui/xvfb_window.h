// The pieces every real-window test shares: an Xvfb server of the test's own,
// Mesa's software OpenGL, the window's pixels read back from the X server and
// saved as PNG files in build/screenshots, and the leak checker's view of
// Mesa's driver.
//
// Include it in exactly one source file of a test executable (each window
// test is an executable of its own): it defines the leak suppressions, which
// the sanitizer runtime looks up once per process. Include it after headers
// whose names clash with Xlib's macros (Success, Status).
#pragma once

#include <gtest/gtest.h>

#include "ui_world.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// Xlib names its int result type Status, as Kelpo names its own.
#undef Status
#include <dlfcn.h>
#include <signal.h>
#include <stb/stb_image_write.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "os/process.h"

// GLFW's X11 access, declared here rather than through glfw3native.h, which
// would need the XRandR headers.
extern "C" Display* glfwGetX11Display(void);
extern "C" Window glfwGetX11Window(GLFWwindow* window);

// Mesa's GL driver keeps a few small allocations for the life of the
// process. The driver is unloaded when GLFW ends, so the leak checker shows
// its frames under whichever library now lies at those addresses.
// Fontconfig keeps its configuration and caches, loaded once by FcInit, for
// the life of the process; the window never calls FcFini, since another
// library (GLFW, Mesa) may still use them.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:_dri.so\nleak:libGLX_mesa.so\nleak:libglapi.so\nleak:libubsan.so\nleak:libfontconfig.so\n";
}

namespace kelpo::testing {

// An Xvfb server started for one test and ended with it.
class Xvfb {
 public:
  // `screen`: width x height x depth.
  explicit Xvfb(const char* screen = "1280x800x24") {
    std::optional<std::filesystem::path> program = os::find_program("Xvfb");
    if (!program) return;
    int ends[2];
    if (pipe(ends) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives the test
      close(ends[0]);
      const std::string fd = std::to_string(ends[1]);
      execl(program->c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten",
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
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // A server that does not end within five seconds is ended by force.
    for (int i = 0; i < 50; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

// A window's pixels as the X server shows them.
struct Screenshot {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;

  Rgb at(int x, int y) const {
    const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
  // Pixels of exactly `colour` in the rectangle [left, right) x [top, bottom).
  int count(Rgb colour, int left, int top, int right, int bottom) const {
    int n = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) n += at(x, y) == colour;
    }
    return n;
  }
  // Pixels within `tolerance` of `colour` in each channel: anti-aliased text
  // is in its colour only where a stroke covers whole pixels.
  int count_near(Rgb colour, int tolerance, int left, int top, int right, int bottom) const {
    int n = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        const Rgb p = at(x, y);
        n += std::abs(p.r - colour.r) <= tolerance && std::abs(p.g - colour.g) <= tolerance &&
             std::abs(p.b - colour.b) <= tolerance;
      }
    }
    return n;
  }
  bool save(const std::filesystem::path& path) const {
    std::filesystem::create_directories(path.parent_path());
    return stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3) != 0;
  }
};

// The pixels of `window` on `display`; empty while the window is not shown.
inline Screenshot screenshot_of(Display* display, Window window) {
  Screenshot shot;
  XWindowAttributes attributes;
  // A window that is not shown yet has no pixels to read.
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return shot;
  XImage* image = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (!image) return shot;
  shot.width = attributes.width;
  shot.height = attributes.height;
  shot.rgb.resize(static_cast<std::size_t>(shot.width) * shot.height * 3);
  const bool packed = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
  for (int y = 0; y < shot.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint8_t*>(image->data) + static_cast<std::size_t>(y) * image->bytes_per_line;
    for (int x = 0; x < shot.width; ++x) {
      unsigned long pixel = 0;
      if (packed) {
        const std::uint8_t* p = row + x * 4;
        pixel = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned long>(p[3]) << 24);
      } else {
        pixel = XGetPixel(image, x, y);
      }
      std::uint8_t* out = &shot.rgb[(static_cast<std::size_t>(y) * shot.width + x) * 3];
      out[0] = static_cast<std::uint8_t>((pixel & image->red_mask) >> 16);
      out[1] = static_cast<std::uint8_t>((pixel & image->green_mask) >> 8);
      out[2] = static_cast<std::uint8_t>(pixel & image->blue_mask);
    }
  }
  XDestroyImage(image);
  return shot;
}

// The pixels of the current GLFW window (the test's own run).
inline Screenshot take_screenshot() {
  Display* display = glfwGetX11Display();
  XSync(display, False);
  return screenshot_of(display, glfwGetX11Window(glfwGetCurrentContext()));
}

inline std::filesystem::path screenshot_path(const std::string& name) {
  return screenshot_folder() / (name + ".png");
}

// The current window's pixels, also saved as `name`.png in build/screenshots.
inline Screenshot shoot(const std::string& name) {
  Screenshot shot = take_screenshot();
  EXPECT_TRUE(shot.save(screenshot_path(name))) << name;
  return shot;
}

// The world's application state, to hand to a window run.
inline std::unique_ptr<UiApp> take_app(UiWorld& world) {
  auto app = std::make_unique<UiApp>();
  *app = std::move(world.app);
  return app;
}

// A test with an X server of its own as DISPLAY (no Wayland) and Mesa's
// software OpenGL.
class XvfbWindowTest : public ::testing::Test {
 protected:
  explicit XvfbWindowTest(const char* screen = "1280x800x24") : xvfb_(screen) {}
  void SetUp() override {
    if (xvfb_.display().empty()) GTEST_FAIL() << "Xvfb could not be started (Debian package xvfb)";
    // Kept loaded after GLFW ends, so that the leak checker can name the
    // driver's frames (and the suppressions above match them).
    for (const char* library : {"libGLX_mesa.so.0", "libglapi.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
      dlopen(library, RTLD_NOW | RTLD_NODELETE);
    }
  }
  Xvfb xvfb_;
  ScopedEnv display_{"DISPLAY", xvfb_.display()};
  ScopedEnv wayland_{"WAYLAND_DISPLAY", std::nullopt};
  ScopedEnv software_gl_{"LIBGL_ALWAYS_SOFTWARE", "1"};
};

}  // namespace kelpo::testing
