// Whether a frame took input, so the window draws the frames that follow it.
//
// ImGui shows the outcome of some input only a frame later: a click on a
// menu entry is taken while the entry is drawn, so the page beneath changes
// in that frame but the menu shows the new choice only in the next. The
// window therefore draws a few more frames after every frame that took
// input, wherever that input came from (a wait at rest, or a poll between
// frames), rather than only after a wait at rest.
#pragma once

#include <imgui.h>

namespace kelpo::ui {

// True when the frame begun last (after ImGui::NewFrame, before its end,
// which consumes typed characters) took input: a mouse button pressed or
// released, the pointer moved, the wheel turned, a key pressed or released,
// or a character typed.
bool frame_took_input(const ImGuiIO& io);

}  // namespace kelpo::ui
