// The window run: builds the application state, opens the window (GLFW with
// an OpenGL 3 context, drawn by Dear ImGui) and runs the frame loop until the
// window is closed.
//
// Main thread only. The loop draws a frame when input arrives and, while a
// background task runs, a few times a second (about 30 times while something
// on screen moves); at rest it sleeps until the next input. Closing the
// window does not cancel an import: run_window returns only after every
// background task has ended.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/ui_app.h"
#include "core/report.h"

namespace kelpo::ui {

struct WindowOptions {
  bool vsync = true;
  bool fullscreen = false;
};

struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};

// The window's size where the screen has room for it.
inline constexpr WindowSize kPreferredWindowSize{1024, 768};
// The least size at which the side menu, the import button and the save bar
// all stay in view.
inline constexpr WindowSize kSmallestWindowSize{640, 500};

// The size the window opens at on a monitor whose work area (the screen less
// task bars) is `room_width` x `room_height`: the preferred size, larger on a
// large screen (up to 1600 x 1000), smaller on a small one, where it leaves
// room for the title bar but never goes below smallest_window_size. An
// unknown work area (0 x 0) gives the preferred size.
WindowSize first_window_size(int room_width, int room_height);

// kSmallestWindowSize, or the whole work area when that is smaller.
WindowSize smallest_window_size(int room_width, int room_height);

// Vertical sync is off when an argument equals "--no-vsync". Full screen when
// `steam_app_id` (the SteamAppId variable) is set and not empty, otherwise
// when an argument equals "--fullscreen". Arguments match whole and
// case-sensitively; every argument counts, the program path included.
WindowOptions window_options(const std::vector<std::string>& arguments,
                             const std::optional<std::string>& steam_app_id);

// For tests that drive the real window: called on the main thread after each
// frame has been shown; returning false closes the window.
struct FrameHook {
  std::function<bool(UiApp& app, int frame)> after_frame;
};

// Builds the state (its report when that fails: no window opens), opens the
// window titled "Kelpo" and runs it until it is closed. Fails with
// "Could not initialize: {}" (the system's reason) when no window or drawing
// context can be made. `lock` as for new_ui_app.
Status run_window(const std::vector<std::string>& arguments, InstanceLock lock = InstanceLock::NotHeld,
                  const FrameHook& hook = {});

// run_window on a state that is already built (the hook's tests build theirs).
Status run_window_with(std::unique_ptr<UiApp> app, const WindowOptions& options, const FrameHook& hook = {});

}  // namespace kelpo::ui
