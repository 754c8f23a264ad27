// The window's look: the colour table and the ImGui style built from it.
//
// apply_kelpo_style is called once per ImGui context, on the main thread,
// before the first frame.
#pragma once

#include <imgui.h>

namespace kelpo::ui {

// Opaque RGB colours of the window.
inline constexpr ImU32 rgb(int r, int g, int b) { return IM_COL32(r, g, b, 255); }
inline const ImVec4 kBackground = ImVec4(13 / 255.f, 43 / 255.f, 69 / 255.f, 1.f);
inline const ImVec4 kDarkerBackground = ImVec4(10 / 255.f, 30 / 255.f, 60 / 255.f, 1.f);
inline const ImVec4 kFrameStroke = ImVec4(32 / 255.f, 60 / 255.f, 86 / 255.f, 1.f);
inline const ImVec4 kText = ImVec4(255 / 255.f, 212 / 255.f, 163 / 255.f, 1.f);
inline const ImVec4 kForeground = ImVec4(255 / 255.f, 170 / 255.f, 94 / 255.f, 1.f);
inline const ImVec4 kSelection = ImVec4(84 / 255.f, 78 / 255.f, 104 / 255.f, 1.f);
inline const ImVec4 kErrorText = ImVec4(1.f, 0.f, 0.f, 1.f);
// The frame around the control that has the keyboard focus: a colour no
// other part of the window uses, so the eye finds it at once.
inline const ImVec4 kFocusMark = ImVec4(110 / 255.f, 200 / 255.f, 255 / 255.f, 1.f);

// Spacing between items, both ways.
inline constexpr float kItemSpacing = 15.f;

// The program's style: dark colours from the table above, 15 points between
// items, 2-point frame strokes, square non-interactive frames.
ImGuiStyle kelpo_style();

// For its lifetime, what is drawn uses the window's style: every colour and
// style variable that the code around it pushed (a panel's own colours) is
// pushed back to the value it had before the first such push, and popped
// again at the end. A page that must not inherit its panel's changes opens
// one first. Main thread; nests like ImGui's own pushes.
class WindowStyleScope {
 public:
  WindowStyleScope();
  ~WindowStyleScope();
  WindowStyleScope(const WindowStyleScope&) = delete;
  WindowStyleScope& operator=(const WindowStyleScope&) = delete;

 private:
  int colours_ = 0;
  int variables_ = 0;
};

// Makes kelpo_style the current context's style and, when the context has no
// fonts yet, builds the embedded font's usual characters (build_base_fonts):
// font 0 for text, font 1 for headings. The window's WindowFonts builds the
// atlas again as texts need more characters.
void apply_kelpo_style();

}  // namespace kelpo::ui
