// The end of the window: glfwDestroyWindow without the hide that Windows
// puts first.
//
// Main thread only, with GLFW started. DestroyWindow first hides a window
// that is visible. Under Wine on an X display without a window manager (as
// on Xvfb) that hide alone took 2 s of every close: Wine's X11 driver, before
// it unmaps a window, waits up to 2 s for the window manager to mark the
// window as shown (its WM_STATE property), and with no window manager nobody
// ever does. With a window manager, and on Windows itself, the hide is
// immediate, but it has nothing to show the user either: the window is gone
// once destroyed. On Windows the window is therefore marked not visible just
// before it is destroyed (its WS_VISIBLE style cleared, which by itself hides
// and redraws nothing: the window stays on the screen until DestroyWindow
// removes it, a moment later), so DestroyWindow skips the hide. Elsewhere
// this is glfwDestroyWindow.
#pragma once

struct GLFWwindow;

namespace kelpo::ui {

// Destroys `window` (its OpenGL context with it) as glfwDestroyWindow does.
void destroy_window(GLFWwindow* window);

}  // namespace kelpo::ui
