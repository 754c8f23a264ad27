#include "ui/event_wait.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#ifdef _WIN32
#include <windows.h>
#endif

namespace kelpo::ui {

#ifdef _WIN32
namespace {

// The undocumented message of the system's own timers (caret blink, mouse
// tracking); the SDK headers do not name it.
constexpr UINT kSystemTimerMessage = 0x0118;

// What a message sent straight to the window procedure (not queued) may
// change while timer messages are handled: Wine delivers the X server's
// events this way during any PeekMessage.
struct WindowState {
  int width = 0, height = 0, framebuffer_width = 0, framebuffer_height = 0;
  int focused = 0, iconified = 0, maximized = 0, hovered = 0, closing = 0;
  bool operator==(const WindowState&) const = default;
};

WindowState state_of(GLFWwindow* window) {
  WindowState state;
  glfwGetWindowSize(window, &state.width, &state.height);
  glfwGetFramebufferSize(window, &state.framebuffer_width, &state.framebuffer_height);
  state.focused = glfwGetWindowAttrib(window, GLFW_FOCUSED);
  state.iconified = glfwGetWindowAttrib(window, GLFW_ICONIFIED);
  state.maximized = glfwGetWindowAttrib(window, GLFW_MAXIMIZED);
  state.hovered = glfwGetWindowAttrib(window, GLFW_HOVERED);
  state.closing = glfwWindowShouldClose(window);
  return state;
}

}  // namespace

void wait_for_input(GLFWwindow* window) {
  const WindowState before = state_of(window);
  MSG message;
  for (;;) {
    WaitMessage();
    // The timer's handler posts WM_MOUSELEAVE once the pointer has left,
    // which ends the wait below.
    while (PeekMessageW(&message, nullptr, kSystemTimerMessage, kSystemTimerMessage, PM_REMOVE)) {
      DispatchMessageW(&message);
    }
    // Any other message (input, paint, GLFW's empty event) is left for GLFW.
    if (PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) break;
    if (!(state_of(window) == before)) break;
  }
  glfwPollEvents();
}
#else
void wait_for_input(GLFWwindow*) { glfwWaitEvents(); }
#endif

}  // namespace kelpo::ui
