// The frame loop's wait for input at rest.
//
// Main thread only, with GLFW started and `window` open. Under Wine the
// mouse-leave tracking that GLFW asks for (TrackMouseEvent) is emulated with
// a system timer: while the pointer rests over the window a WM_SYSTIMER
// message arrives every 400 ms (the mouse hover time), and each one ended
// glfwWaitEvents, so an idle window drew three frames every 400 ms for as
// long as the pointer stayed over it. Windows itself posts no such message.
#pragma once

struct GLFWwindow;

namespace kelpo::ui {

// Waits until an event arrives that may change what `window` shows (input,
// a change of size, focus or state, a request to close, damage, an empty
// event posted by another thread), then handles every pending event as
// glfwPollEvents does. On Windows, timer messages alone do not end the wait:
// they are handled (the system's mouse-leave check) and the wait goes on.
// Elsewhere this is glfwWaitEvents.
void wait_for_input(GLFWwindow* window);

}  // namespace kelpo::ui
