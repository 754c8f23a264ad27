// Driving the window from the keyboard.
//
// Dear ImGui's keyboard navigation does most of it: the arrows move the focus
// within a panel, Ctrl+Tab between the panels, Space presses what has the
// focus and Escape leaves a text field or a scroll area. ImGui 1.86 leaves
// gaps that someone at the keyboard would trip over, filled here: Enter
// presses the control in focus (1.86 gives Enter to text fields only), Tab
// goes to the next control of any kind (1.86 stops at text fields only, and
// without a field in use jumps back to the first), focus moved by Tab
// is marked as focus moved by an arrow is, and a focus whose control is no
// longer drawn moves to a control that is.
//
// Main thread only, on the window's ImGui context.
#pragma once

#include <imgui.h>

namespace kelpo::ui {

// Turns on keyboard navigation for the current context. Call once, after
// the context is made.
void enable_keyboard_navigation();

// Wraps the windows of one frame: made right after ImGui::NewFrame, before
// the first window begins, and ended after the last window ends.
class KeyboardFrame {
 public:
  KeyboardFrame();
  ~KeyboardFrame();
  KeyboardFrame(const KeyboardFrame&) = delete;
  KeyboardFrame& operator=(const KeyboardFrame&) = delete;

 private:
  ImGuiID nav_id_at_start_ = 0;
};

// Keys tapped between two frames. ImGui 1.86 reads only which keys are down
// as a frame starts: a key that goes down and up again while a frame is
// drawn (a quick tap, a slow frame under load) would never be seen. Such a
// key is shown as down for one frame. Told of presses by the key callback
// of GLFW; io.KeysDown is indexed by GLFW's key codes.
class KeyTaps {
 public:
  // From the key callback, for GLFW_PRESS and GLFW_RELEASE.
  void key_event(int key, bool pressed);
  // Before ImGui::NewFrame, after the events were handled: a key tapped
  // since the last frame is down in this one, and a key shown so in the
  // last frame goes up unless it is held.
  void before_frame(ImGuiIO& io);

 private:
  static constexpr int kKeys = 512;  // io.KeysDown's size
  bool held_[kKeys] = {};
  bool tapped_[kKeys] = {};
  bool shown_[kKeys] = {};
};

// True in the frame F2 goes down: rename what has the focus, as file
// managers do. (The GLFW back end fills io.KeysDown by GLFW's key codes.)
bool rename_key_pressed();

// Called between the Begin and End of a panel that stands beside a page
// (the save bar): unless it has the focus, it goes last in the order that
// Ctrl+Tab follows, so one quick Ctrl+Tab always swaps between the page and
// the side menu. Ctrl held and Tab pressed again still reaches it.
void keep_last_for_ctrl_tab();

// Puts the keyboard focus on the item `id` of the current window, which the
// window draws from the next frame on; `shown` marks it as an arrow would.
void move_focus_to(ImGuiID id, bool shown);

}  // namespace kelpo::ui
