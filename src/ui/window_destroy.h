// The end of the window: glfwDestroyWindow without the hide that Windows
// puts before it.
//
// Main thread only, with GLFW started. DestroyWindow first hides a window
// whose style says it is visible. Under Wine on an X display without a
// window manager (as on Xvfb) that hide alone took 2 s of every close: before
// Wine's X11 driver unmaps a window it waits, for up to 2 s, until the window
// manager has marked the window as shown (its WM_STATE property), and with no
// window manager nobody ever does. The hide shows the user nothing the
// destruction does not: either way the window leaves the screen. So on
// Windows the window is marked not visible (its WS_VISIBLE style cleared,
// which by itself neither hides nor redraws anything) just before it is
// destroyed, and DestroyWindow removes it at once without the hide.
// Elsewhere this is glfwDestroyWindow.
#pragma once

struct GLFWwindow;

namespace kelpo::ui {

// Destroys `window` and its OpenGL context, as glfwDestroyWindow does.
void destroy_window(GLFWwindow* window);

}  // namespace kelpo::ui
