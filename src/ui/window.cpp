#include "ui/window.h"

#include <fmt/format.h>
#include <imgui.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#ifdef _WIN32
#include <windows.h>
#endif
#include <GL/gl.h>

#include <algorithm>
#include <chrono>

#include "os/browser.h"
#include "os/environment.h"
#include "ui/event_wait.h"
#include "ui/fonts.h"
#include "ui/frame_input.h"
#include "ui/frame_update.h"
#include "ui/keyboard.h"
#include "ui/pictures.h"
#include "ui/style.h"
#include "ui/widgets.h"
#include "ui/window_destroy.h"

namespace kelpo::ui {
namespace {

// Frames drawn after the last input, so hover and click effects that ImGui
// shows one frame late reach the screen.
constexpr int kSettleFrames = 2;
constexpr double kAnimationWait = 1.0 / 30.0;
constexpr double kTaskWait = 0.25;

std::string glfw_error_text() {
  const char* description = nullptr;
  const int code = glfwGetError(&description);
  if (description) return description;
  return fmt::format("GLFW error {}", code);
}

// The GLFW library, ended when the run ends.
struct GlfwSession {
  bool started = glfwInit() == GLFW_TRUE;
  ~GlfwSession() {
    if (started) glfwTerminate();
  }
};

struct WindowDeleter {
  void operator()(GLFWwindow* window) const { destroy_window(window); }
};
using WindowHandle = std::unique_ptr<GLFWwindow, WindowDeleter>;

WindowHandle open_window(const WindowOptions& options) {
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  GLFWmonitor* primary = glfwGetPrimaryMonitor();
  if (options.fullscreen && primary) {
    const GLFWvidmode* mode = glfwGetVideoMode(primary);
    const int width = mode ? mode->width : kPreferredWindowSize.width;
    const int height = mode ? mode->height : kPreferredWindowSize.height;
    return WindowHandle(glfwCreateWindow(width, height, "Kelpo", primary, nullptr));
  }
  // The work area leaves out task bars and docks.
  int left = 0, top = 0, room_width = 0, room_height = 0;
  if (primary) glfwGetMonitorWorkarea(primary, &left, &top, &room_width, &room_height);
  // Shown once it is placed, so it never flashes at the system's spot.
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  const WindowSize size = first_window_size(room_width, room_height);
  WindowHandle window(glfwCreateWindow(size.width, size.height, "Kelpo", nullptr, nullptr));
  glfwWindowHint(GLFW_VISIBLE, GLFW_TRUE);
  if (!window) return window;
  const WindowSize least = smallest_window_size(room_width, room_height);
  glfwSetWindowSizeLimits(window.get(), least.width, least.height, GLFW_DONT_CARE, GLFW_DONT_CARE);
  if (room_width > 0 && room_height > 0) {
    // The title bar counts: the window and its frame are centred in the work area.
    int frame_left = 0, frame_top = 0, frame_right = 0, frame_bottom = 0;
    glfwGetWindowFrameSize(window.get(), &frame_left, &frame_top, &frame_right, &frame_bottom);
    const int outer_width = size.width + frame_left + frame_right;
    const int outer_height = size.height + frame_top + frame_bottom;
    glfwSetWindowPos(window.get(), left + std::max(0, (room_width - outer_width) / 2) + frame_left,
                     top + std::max(0, (room_height - outer_height) / 2) + frame_top);
  }
  glfwShowWindow(window.get());
  return window;
}

void set_icon(GLFWwindow* window) {
  RgbaImage icon = load_window_icon();
  if (icon.pixels.empty()) return;
  GLFWimage image{icon.width, icon.height, icon.pixels.data()};
  glfwSetWindowIcon(window, 1, &image);
}

// The pictures as OpenGL textures; deleted with the context still current.
class Textures {
 public:
  Picture upload(EmbeddedPicture which) {
    RgbaImage image = decode_png(embedded_png(which));
    if (image.pixels.empty()) return {};
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.pixels.data());
    textures_.push_back(texture);
    return Picture{reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture)),
                   static_cast<float>(image.width), static_cast<float>(image.height)};
  }
  ~Textures() {
    if (!textures_.empty()) glDeleteTextures(static_cast<GLsizei>(textures_.size()), textures_.data());
  }

 private:
  std::vector<GLuint> textures_;
};

bool tasks_running(const UiApp& app) {
  return !all_finished(app.platform_scans) || app.import_running->load() ||
         is_running(app.import_progress.read());
}

// Textures of the pictures loaded from addresses; made and deleted on the
// main thread with the context current. The cache makes a frame's budget of
// them at a time (CacheBounds::upload_bytes_per_frame) and counts each as
// width * height * 4 bytes: RGBA8 without mipmaps, as made here.
class GlTextureUploader : public TextureUploader {
 public:
  ImTextureID upload(const RgbaFrame& frame) override {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, frame.width, frame.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 frame.pixels.data());
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture));
  }
  void release(ImTextureID texture) override {
    const auto name = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(texture));
    glDeleteTextures(1, &name);
  }
};

// The ImGui context with its GLFW and OpenGL back ends, for one window.
struct ImGuiSession {
  explicit ImGuiSession(GLFWwindow* window) : window(window) {
    // Set before the back end's, which calls it first for every key.
    glfwSetWindowUserPointer(window, &taps);
    glfwSetKeyCallback(window, [](GLFWwindow* from, int key, int, int action, int) {
      if (action == GLFW_REPEAT) return;
      static_cast<KeyTaps*>(glfwGetWindowUserPointer(from))->key_event(key, action == GLFW_PRESS);
    });
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // the window keeps no state between runs
    io.LogFilename = nullptr;
    // A blinking cursor would need frames at rest.
    io.ConfigInputTextCursorBlink = false;
    enable_keyboard_navigation();
    apply_kelpo_style();
    glfw_ready = ImGui_ImplGlfw_InitForOpenGL(window, true);
    gl_ready = glfw_ready && ImGui_ImplOpenGL3_Init("#version 130");
  }
  ~ImGuiSession() {
    if (gl_ready) ImGui_ImplOpenGL3_Shutdown();
    if (glfw_ready) ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwSetKeyCallback(window, nullptr);
    glfwSetWindowUserPointer(window, nullptr);
  }
  GLFWwindow* window;
  KeyTaps taps;
  bool glfw_ready = false;
  bool gl_ready = false;
};

// Draws one frame; true when it took input (frame_input.h).
bool draw_frame(GLFWwindow* window, UiApp& app, KeyTaps& taps) {
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  taps.before_frame(ImGui::GetIO());
  ImGui::NewFrame();
  const bool took_input = frame_took_input(ImGui::GetIO());
  update(app);
  ImGui::Render();
  int width = 0, height = 0;
  glfwGetFramebufferSize(window, &width, &height);
  glViewport(0, 0, width, height);
  glClearColor(kBackground.x, kBackground.y, kBackground.z, 1.f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  glfwSwapBuffers(window);
  return took_input;
}

Status frame_loop(GLFWwindow* window, UiApp& app, const FrameHook& hook) {
  ImGuiSession imgui(window);
  if (!imgui.gl_ready) return fail("Could not initialize: the OpenGL 3 renderer could not start");
  Textures textures;
  FrameServices frame_services;
  frame_services.pictures.logo = textures.upload(EmbeddedPicture::Logo);
  frame_services.pictures.import_button = textures.upload(EmbeddedPicture::ImportButton);
  frame_services.pictures.save = textures.upload(EmbeddedPicture::Save);
  GlTextureUploader uploader;
  // Short limits: a thumbnail is not worth a minute of a stalled server.
  // Closing the window does not wait for them: the cache ends its loads.
  HttpLimits picture_limits;
  picture_limits.connect_timeout = std::chrono::seconds(10);
  picture_limits.stall_timeout = std::chrono::seconds(10);
  PictureCache picture_cache(&uploader, picture_limits);
  frame_services.picture_cache = &picture_cache;
  WindowFonts fonts;
  frame_services.fonts = &fonts;
  // An opener's verdict arrives on its own thread; the empty event wakes
  // the loop to draw it.
  LinkOpener links(os::open_in_browser, [] { glfwPostEmptyEvent(); });
  frame_services.links = &links;
  install_services(frame_services);

  int settle = kSettleFrames;
  for (int frame = 0; !glfwWindowShouldClose(window); ++frame) {
    frame_services.redraw_requested = false;
    // The last frame met characters the atlas lacks (drawn as boxes): bake
    // them and draw again at once.
    if (fonts.wants_build()) {
      fonts.build(*ImGui::GetIO().Fonts);
      ImGui_ImplOpenGL3_DestroyFontsTexture();
      ImGui_ImplOpenGL3_CreateFontsTexture();
    }
    // Input taken between frames, not only after a wait at rest, gets the
    // frames that show all of its outcome.
    if (draw_frame(window, app, imgui.taps)) settle = kSettleFrames;
    // A drawing no longer shown (the page was left) is ended, not waited out.
    picture_cache.end_frame();
    if (hook.after_frame && !hook.after_frame(app, frame)) glfwSetWindowShouldClose(window, GLFW_TRUE);
    if (glfwWindowShouldClose(window)) break;

    if (settle > 0 || fonts.wants_build()) {
      settle = std::max(settle - 1, 0);
      glfwPollEvents();
    } else if (frame_services.redraw_requested) {
      glfwWaitEventsTimeout(kAnimationWait);
    } else if (tasks_running(app)) {
      glfwWaitEventsTimeout(kTaskWait);
    } else {
      wait_for_input(window);
      settle = kSettleFrames;
    }
  }
  return {};
}

}  // namespace

WindowSize first_window_size(int room_width, int room_height) {
  if (room_width <= 0 || room_height <= 0) return kPreferredWindowSize;
  // Room for a title bar and the frame, which the window manager adds.
  const int free_width = room_width - 16;
  const int free_height = room_height - 48;
  // A large screen gets a larger window, about two thirds of it.
  const int width = std::clamp(room_width * 2 / 3, kPreferredWindowSize.width, 1600);
  const int height = std::clamp(room_height * 4 / 5, kPreferredWindowSize.height, 1000);
  const WindowSize least = smallest_window_size(room_width, room_height);
  return {std::max(std::min(width, free_width), least.width), std::max(std::min(height, free_height), least.height)};
}

WindowSize smallest_window_size(int room_width, int room_height) {
  if (room_width <= 0 || room_height <= 0) return kSmallestWindowSize;
  return {std::min(kSmallestWindowSize.width, room_width), std::min(kSmallestWindowSize.height, room_height)};
}

WindowOptions window_options(const std::vector<std::string>& arguments,
                             const std::optional<std::string>& steam_app_id) {
  auto has = [&](std::string_view flag) {
    return std::find(arguments.begin(), arguments.end(), flag) != arguments.end();
  };
  WindowOptions options;
  options.vsync = !has("--no-vsync");
  options.fullscreen = (steam_app_id && !steam_app_id->empty()) || has("--fullscreen");
  return options;
}

Status run_window_with(std::unique_ptr<UiApp> app, const WindowOptions& options, const FrameHook& hook) {
  Status outcome;
  {
    GlfwSession glfw;
    if (!glfw.started) return fail(fmt::format("Could not initialize: {}", glfw_error_text()));
    WindowHandle window = open_window(options);
    if (!window) return fail(fmt::format("Could not initialize: {}", glfw_error_text()));
    set_icon(window.get());
    glfwMakeContextCurrent(window.get());
    glfwSwapInterval(options.vsync ? 1 : 0);
    outcome = frame_loop(window.get(), *app, hook);
  }
  // The window is gone; an import under way still runs to its end.
  if (app->import_running->load()) fmt::print("Waiting for the running import to finish\n");
  app.reset();
  return outcome;
}

Status run_window(const std::vector<std::string>& arguments, InstanceLock lock, const FrameHook& hook) {
  Result<std::unique_ptr<UiApp>> app = new_ui_app(lock);
  if (!app) return std::unexpected(std::move(app.error()));
  return run_window_with(std::move(*app), window_options(arguments, os::env_var("SteamAppId")), hook);
}

}  // namespace kelpo::ui
