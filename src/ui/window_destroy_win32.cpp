#include "ui/window_destroy.h"

#include <windows.h>
#define GLFW_INCLUDE_NONE
#define GLFW_EXPOSE_NATIVE_WIN32
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

namespace kelpo::ui {

void destroy_window(GLFWwindow* window) {
  // DestroyWindow hides only a window whose style says it is visible; see
  // the header for why the hide is left out.
  if (HWND handle = glfwGetWin32Window(window)) {
    const LONG_PTR style = GetWindowLongPtrW(handle, GWL_STYLE);
    if (style & WS_VISIBLE) SetWindowLongPtrW(handle, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_VISIBLE));
  }
  glfwDestroyWindow(window);
}

}  // namespace kelpo::ui
