#include "ui/keyboard.h"

#include <imgui_internal.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace kelpo::ui {
namespace {

bool key_pressed(ImGuiKey key) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), false); }

// Where a focus that lost its control looks for a new one, kept in the
// storage of the panel it happened in until the next frame begins: the
// panel's id, and the top left corner of the control that went.
constexpr ImGuiID kLostInWindow = 0x6b6c6f31;  // arbitrary keys, unlike any ImGui id a panel hashes
constexpr ImGuiID kLostX = 0x6b6c6f32;
constexpr ImGuiID kLostY = 0x6b6c6f33;
constexpr ImGuiID kLostFirst = 0x6b6c6f34;
// The last control in focus that a frame drew, in the storage of its panel.
constexpr ImGuiID kLastDrawn = 0x6b6c6f35;

// True when the focus rests on a control that this frame did not draw,
// although it would have been in view: a page or a view that gave way to
// another, a row that a restore or a disconnect took away, or the control a
// panel remembered from a page shown before (Ctrl+Tab brings that back).
// ImGui 1.86 keeps such a focus, and every arrow, Tab and Enter then starts
// from it and finds nothing until Escape. A control scrolled out of view is
// not drawn either, and keeps the focus. `set_this_frame` is a focus that
// the frame itself asked for: its control is drawn from the next frame on.
bool focus_lost(const ImGuiContext& g, bool set_this_frame) {
  const ImGuiWindow* window = g.NavWindow;
  if (!window || g.NavId == 0 || g.NavIdIsAlive || set_this_frame) return false;
  if (g.ActiveId != 0 || g.NavWindowingTarget || g.NavLayer != ImGuiNavLayer_Main) return false;
  if (g.NavInitRequest || g.NavMoveScoringItems) return false;  // already on its way elsewhere
  if (!window->Active) return true;
  const ImRect& rect = window->NavRectRel[ImGuiNavLayer_Main];
  if (rect.IsInverted()) return true;
  return ImGui::WindowRectRelToAbs(const_cast<ImGuiWindow*>(window), rect).Overlaps(window->InnerClipRect);
}

// Moves a lost focus to the nearest panel still drawn and, when its frame
// shows, remembers where its control was: look_for_neighbour takes it on
// from there.
void forget_lost_focus(ImGuiContext& g) {
  ImGuiWindow* window = g.NavWindow;
  ImGuiWindow* panel = window;
  while (!panel->Active && panel->ParentWindow) panel = panel->ParentWindow;
  const ImVec2 corner = window->Active ? ImGui::WindowRectRelToAbs(window, window->NavRectRel[ImGuiNavLayer_Main]).Min
                                       : window->Pos;
  if (!panel->Active) {
    g.NavId = 0;
    return;
  }
  // A control drawn in focus the frame before went away, and its neighbour
  // takes its place. A focus the panel only remembered (Ctrl+Tab back to a
  // page that another replaced since) starts again from the first control.
  const bool went_away = window->RootWindow->StateStorage.GetInt(kLastDrawn, 0) == static_cast<int>(g.NavId);
  if (panel != window) ImGui::FocusWindow(panel);
  ImGui::SetNavID(0, ImGuiNavLayer_Main, 0, ImRect());
  // With its frame hidden (the pointer was used last) the focus only starts
  // again from the panel's first control at the next key: a control taking
  // the focus now would scroll the page under the pointer.
  if (g.NavDisableHighlight) return;
  ImGuiStorage& storage = panel->RootWindow->StateStorage;
  storage.SetInt(kLostInWindow, static_cast<int>(panel->ID));
  storage.SetBool(kLostFirst, !went_away);
  storage.SetFloat(kLostX, corner.x);
  storage.SetFloat(kLostY, corner.y);
}

// The frame after a focus was lost: the control now nearest below where the
// lost one was (its neighbour in a list, or what took its place) takes the
// focus, or, with none below or none to look for, the panel's first
// control. A frame was shown around the lost control, so one is shown
// around the new one.
void look_for_neighbour(ImGuiContext& g) {
  ImGuiWindow* window = g.NavWindow;
  if (!window) return;
  ImGuiStorage& storage = window->RootWindow->StateStorage;
  const ImGuiID lost_in = static_cast<ImGuiID>(storage.GetInt(kLostInWindow, 0));
  if (lost_in == 0) return;
  storage.SetInt(kLostInWindow, 0);
  // A key that arrived meanwhile has made its own request.
  if (window->ID != lost_in || g.NavId != 0 || g.NavMoveSubmitted || g.NavInitRequest || g.NavWindowingTarget) return;
  g.NavInitRequest = true;
  g.NavInitRequestFromMove = true;
  g.NavInitResultId = 0;
  g.NavAnyRequest = true;
  if (storage.GetBool(kLostFirst)) return;
  ImGui::NavMoveRequestSubmit(ImGuiDir_Down, ImGuiDir_Down, ImGuiNavMoveFlags_None, ImGuiScrollFlags_None);
  // Scored from just above the lost control's top left corner, as ImGui
  // scores an arrow from the left edge of the control in focus: what sits
  // where it sat is the nearest below.
  const ImVec2 from(storage.GetFloat(kLostX) + 1.f, storage.GetFloat(kLostY) - 1.f);
  g.NavScoringRect = ImRect(from, from);
  g.NavScoringNoClipRect = g.NavScoringRect;
}

// Ctrl+Tab goes back into the area of a panel that its focus was last in.
// An area of text alone (a run's failure lines) holds no control, so
// nothing would show where the focus went, and Enter would do nothing the
// user could see: the area is framed as a whole instead, as Escape leaves it.
void frame_text_area_as_a_whole(ImGuiContext& g) {
  ImGuiWindow* area = g.NavWindow;
  if (!area || g.NavId != 0 || !(area->Flags & ImGuiWindowFlags_ChildWindow) || !area->ParentWindow) return;
  if (area->DC.NavLayersActiveMask != 0) return;
  ImGuiWindow* parent = area->ParentWindow;
  ImGui::FocusWindow(parent);
  ImGui::SetNavID(area->ChildId, ImGuiNavLayer_Main, 0, ImGui::WindowRectAbsToRel(parent, area->Rect()));
  g.NavDisableHighlight = false;
  g.NavDisableMouseHover = true;
}

}  // namespace

void enable_keyboard_navigation() { ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard; }

KeyboardFrame::KeyboardFrame() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  look_for_neighbour(g);
  // Once Ctrl+Tab has chosen, ImGui fades the frame it drew around the
  // chosen panel over the next frames; the window draws none of those at
  // rest, so the frame would stay on screen until the next key.
  if (!g.NavWindowingTarget && g.NavWindowingTargetAnim) {
    g.NavWindowingTargetAnim = nullptr;
    g.NavWindowingHighlightAlpha = 0.f;
    frame_text_area_as_a_whole(g);
  }
  // ImGui 1.86 starts a Tab with no item in use from the panel's first
  // control ("tab init"); from a control in focus it should go on to the
  // next one, as ImGui 1.88 does.
  if ((g.NavMoveFlags & ImGuiNavMoveFlags_Tabbing) && !(g.NavMoveFlags & ImGuiNavMoveFlags_FocusApi) &&
      g.NavMoveScoringItems && g.NavTabbingDir == 0 && g.NavId != 0 && !g.NavDisableHighlight) {
    g.NavTabbingDir = +1;
  }
  // With its frame hidden (the pointer was used last), the focus may already
  // rest on the first control, where that Tab lands: the Tab shows the frame
  // as an arrow would.
  if ((g.NavMoveFlags & ImGuiNavMoveFlags_Tabbing) && g.NavMoveScoringItems && g.NavDisableHighlight &&
      g.ActiveId == 0) {
    g.NavDisableHighlight = false;
    g.NavDisableMouseHover = true;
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
  nav_id_at_start_ = g.NavId;
}

KeyboardFrame::~KeyboardFrame() {
  ImGui::PopItemFlag();
  ImGuiContext& g = *ImGui::GetCurrentContext();
  if (focus_lost(g, g.NavId != nav_id_at_start_)) {
    forget_lost_focus(g);
  } else if (g.NavIdIsAlive && g.NavWindow) {
    g.NavWindow->RootWindow->StateStorage.SetInt(kLastDrawn, static_cast<int>(g.NavId));
  }
}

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

void keep_last_for_ctrl_tab() {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGuiWindow* window = ImGui::GetCurrentWindow()->RootWindow;
  if (g.NavWindow && g.NavWindow->RootWindow == window) return;
  ImVector<ImGuiWindow*>& order = g.WindowsFocusOrder;
  if (window->FocusOrder <= 0 || window->FocusOrder >= order.Size || order[window->FocusOrder] != window) return;
  for (int n = window->FocusOrder; n > 0; --n) {
    order[n] = order[n - 1];
    order[n]->FocusOrder = static_cast<short>(n);
  }
  order[0] = window;
  window->FocusOrder = 0;
}

void move_focus_to(ImGuiID id, bool shown) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGui::SetFocusID(id, ImGui::GetCurrentWindow());
  if (shown) {
    g.NavDisableHighlight = false;
    g.NavDisableMouseHover = true;
  }
}

}  // namespace kelpo::ui
