/*
 * Checks one frame's ImGuiIO state for any click, release, pointer or wheel motion, typed
 * character, or key change.
 */
#include "ui/frame_input.h"

namespace kelpo::ui {

bool frame_took_input(const ImGuiIO& io) {
  for (int button = 0; button < IM_ARRAYSIZE(io.MouseDown); ++button) {
    if (io.MouseClicked[button] || io.MouseReleased[button]) return true;
  }
  if (io.MouseDelta.x != 0.f || io.MouseDelta.y != 0.f) return true;
  if (io.MouseWheel != 0.f || io.MouseWheelH != 0.f) return true;
  if (!io.InputQueueCharacters.empty()) return true;
  for (int key = 0; key < IM_ARRAYSIZE(io.KeysDown); ++key) {
    // A key's duration is 0 in the frame it goes down; a previous duration of at least 0 means it
    // was down in the frame before.
    const bool pressed = io.KeysDownDuration[key] == 0.f;
    const bool released = !io.KeysDown[key] && io.KeysDownDurationPrev[key] >= 0.f;
    if (pressed || released) return true;
  }
  return false;
}

}  // namespace kelpo::ui
