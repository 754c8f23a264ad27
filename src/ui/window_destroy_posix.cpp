/*
 * Destroys a GLFW window by passing it straight to glfwDestroyWindow.
 */
#include "ui/window_destroy.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace kelpo::ui {

void destroy_window(GLFWwindow* window) { glfwDestroyWindow(window); }

}  // namespace kelpo::ui
