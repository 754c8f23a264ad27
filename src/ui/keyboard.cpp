#include "ui/keyboard.h"

#include <imgui_internal.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace kelpo::ui {
namespace {

bool key_pressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false); }

}  // namespace

void enable_keyboard_navigation() { ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard; }

KeyboardFrame::KeyboardFrame() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  // ImGui 1.86 starts a Tab with no item in use from the panel's first
  // control ("tab init"); from a control in focus it should go on to the
  // next one, as ImGui 1.88 does.
  if ((g.NavMoveFlags & ImGuiNavMoveFlags_Tabbing) && !(g.NavMoveFlags & ImGuiNavMoveFlags_FocusApi) &&
      g.NavMoveScoringItems && g.NavTabbingDir == 0 && g.NavId != 0 && !g.NavDisableHighlight) {
    g.NavTabbingDir = +1;
  }
  // A Tab that landed on a control leaves it unmarked in 1.86 (it was made
  // for text fields, whose cursor shows where typing goes).
  if (g.NavJustMovedToId != 0) {
    g.NavDisableHighlight = false;
    g.NavDisableMouseHover = true;
  }
  // Enter presses the control in focus, as Space does, unless a control
  // already holds the keyboard (a text field takes its Enter itself).
  const bool enter = key_pressed(ImGuiKey_Enter) || key_pressed(ImGuiKey_KeyPadEnter);
  if (enter && g.ActiveId == 0 && g.NavId != 0 && !g.NavDisableHighlight && g.NavWindow && !g.NavWindowingTarget &&
      !(g.NavWindow->Flags & ImGuiWindowFlags_NoNavInputs)) {
    g.NavActivateId = g.NavActivateDownId = g.NavActivatePressedId = g.NavId;
    g.NavActivateFlags = ImGuiActivateFlags_None;
  }
  // Every control is a stop for Tab, not only text fields. (A text field
  // reached by Tab starts taking text, as it does in ImGui itself.)
  ImGui::PushItemFlag(ImGuiItemFlags_Inputable, true);
}

KeyboardFrame::~KeyboardFrame() { ImGui::PopItemFlag(); }

void KeyTaps::key_event(int key, bool pressed) {
  if (key < 0 || key >= kKeys) return;
  held_[key] = pressed;
  if (pressed) tapped_[key] = true;
}

void KeyTaps::before_frame(ImGuiIO& io) {
  static_assert(kKeys == IM_ARRAYSIZE(io.KeysDown));
  bool changed = false;
  for (int key = 0; key < kKeys; ++key) {
    if (shown_[key] && !held_[key]) {
      io.KeysDown[key] = false;
      changed = true;
    }
    shown_[key] = false;
    if (tapped_[key] && !io.KeysDown[key]) {
      io.KeysDown[key] = shown_[key] = changed = true;
    }
    tapped_[key] = false;
  }
  if (!changed) return;
  // As the GLFW back end sets them on each key event.
  io.KeyCtrl = io.KeysDown[GLFW_KEY_LEFT_CONTROL] || io.KeysDown[GLFW_KEY_RIGHT_CONTROL];
  io.KeyShift = io.KeysDown[GLFW_KEY_LEFT_SHIFT] || io.KeysDown[GLFW_KEY_RIGHT_SHIFT];
  io.KeyAlt = io.KeysDown[GLFW_KEY_LEFT_ALT] || io.KeysDown[GLFW_KEY_RIGHT_ALT];
#ifndef _WIN32
  io.KeySuper = io.KeysDown[GLFW_KEY_LEFT_SUPER] || io.KeysDown[GLFW_KEY_RIGHT_SUPER];
#endif
}

bool rename_key_pressed() { return ImGui::IsKeyPressed(GLFW_KEY_F2, false); }

void move_focus_to(ImGuiID id, bool shown) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGui::SetFocusID(id, ImGui::GetCurrentWindow());
  if (shown) {
    g.NavDisableHighlight = false;
    g.NavDisableMouseHover = true;
  }
}

}  // namespace kelpo::ui
