#include "ui/style.h"

#include <imgui_internal.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "ui/fonts.h"

namespace kelpo::ui {

ImGuiStyle kelpo_style() {
  ImGuiStyle style;
  ImGui::StyleColorsDark(&style);
  style.ItemSpacing = ImVec2(kItemSpacing, kItemSpacing);
  style.FrameBorderSize = 2.f;
  style.WindowBorderSize = 0.f;
  style.ChildBorderSize = 0.f;
  style.WindowRounding = 0.f;
  style.ChildRounding = 0.f;
  style.FrameRounding = 2.f;
  style.GrabRounding = 2.f;
  style.PopupBorderSize = 2.f;

  ImVec4* c = style.Colors;
  c[ImGuiCol_Text] = kText;
  c[ImGuiCol_TextDisabled] = kText;
  c[ImGuiCol_WindowBg] = kBackground;
  c[ImGuiCol_ChildBg] = kBackground;
  c[ImGuiCol_PopupBg] = kBackground;
  c[ImGuiCol_Border] = kFrameStroke;
  c[ImGuiCol_BorderShadow] = ImVec4(0, 0, 0, 0);
  // Checkbox and other frames; text fields draw on the darker background
  // (see widgets.cpp).
  c[ImGuiCol_FrameBg] = kBackground;
  c[ImGuiCol_FrameBgHovered] = kBackground;
  c[ImGuiCol_FrameBgActive] = kBackground;
  c[ImGuiCol_CheckMark] = kForeground;
  c[ImGuiCol_SliderGrab] = kForeground;
  c[ImGuiCol_SliderGrabActive] = kText;
  // Plain buttons have no frame of their own; hovering still shows them.
  c[ImGuiCol_Button] = kBackground;
  c[ImGuiCol_ButtonHovered] = kFrameStroke;
  c[ImGuiCol_ButtonActive] = kSelection;
  c[ImGuiCol_Header] = kSelection;
  c[ImGuiCol_HeaderHovered] = kFrameStroke;
  c[ImGuiCol_HeaderActive] = kSelection;
  c[ImGuiCol_Separator] = kFrameStroke;
  c[ImGuiCol_SeparatorHovered] = kForeground;
  c[ImGuiCol_SeparatorActive] = kText;
  c[ImGuiCol_ResizeGrip] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_ResizeGripHovered] = kForeground;
  c[ImGuiCol_ResizeGripActive] = kText;
  c[ImGuiCol_TextSelectedBg] = kSelection;
  c[ImGuiCol_TableRowBg] = kBackground;
  c[ImGuiCol_TableRowBgAlt] = kSelection;
  c[ImGuiCol_ScrollbarBg] = kDarkerBackground;
  c[ImGuiCol_ScrollbarGrab] = kFrameStroke;
  c[ImGuiCol_ScrollbarGrabHovered] = kForeground;
  c[ImGuiCol_ScrollbarGrabActive] = kText;
  c[ImGuiCol_TitleBg] = kDarkerBackground;
  c[ImGuiCol_TitleBgActive] = kDarkerBackground;
  c[ImGuiCol_TitleBgCollapsed] = kDarkerBackground;
  c[ImGuiCol_NavHighlight] = kFocusMark;
  return style;
}

namespace {

// The style variables that hold two numbers; the rest hold one.
bool holds_two_numbers(ImGuiStyleVar variable) {
  switch (variable) {
    case ImGuiStyleVar_WindowPadding:
    case ImGuiStyleVar_WindowMinSize:
    case ImGuiStyleVar_WindowTitleAlign:
    case ImGuiStyleVar_FramePadding:
    case ImGuiStyleVar_ItemSpacing:
    case ImGuiStyleVar_ItemInnerSpacing:
    case ImGuiStyleVar_CellPadding:
    case ImGuiStyleVar_ButtonTextAlign:
    case ImGuiStyleVar_SelectableTextAlign:
      return true;
    default:
      return false;
  }
}

}  // namespace

// ImGui keeps what each push replaced; the oldest entry of a colour or
// variable holds the window's own value.
WindowStyleScope::WindowStyleScope() {
  ImGuiContext& context = *ImGui::GetCurrentContext();
  // Copies, because the pushes below grow the stacks being read. ImVector's
  // own copy passes a null pointer to memcpy when the stack is empty.
  const std::vector<ImGuiColorMod> colours(context.ColorStack.begin(), context.ColorStack.end());
  std::vector<bool> colour_seen(ImGuiCol_COUNT, false);
  for (const ImGuiColorMod& pushed : colours) {
    if (colour_seen[static_cast<std::size_t>(pushed.Col)]) continue;
    colour_seen[static_cast<std::size_t>(pushed.Col)] = true;
    ImGui::PushStyleColor(pushed.Col, pushed.BackupValue);
    ++colours_;
  }
  const std::vector<ImGuiStyleMod> variables(context.StyleVarStack.begin(), context.StyleVarStack.end());
  std::vector<bool> variable_seen(ImGuiStyleVar_COUNT, false);
  for (const ImGuiStyleMod& pushed : variables) {
    if (variable_seen[static_cast<std::size_t>(pushed.VarIdx)]) continue;
    variable_seen[static_cast<std::size_t>(pushed.VarIdx)] = true;
    if (holds_two_numbers(pushed.VarIdx)) {
      ImGui::PushStyleVar(pushed.VarIdx, ImVec2(pushed.BackupFloat[0], pushed.BackupFloat[1]));
    } else {
      ImGui::PushStyleVar(pushed.VarIdx, pushed.BackupFloat[0]);
    }
    ++variables_;
  }
}

WindowStyleScope::~WindowStyleScope() {
  ImGui::PopStyleVar(variables_);
  ImGui::PopStyleColor(colours_);
}

void apply_kelpo_style() {
  ImGui::GetStyle() = kelpo_style();
  ImGuiIO& io = ImGui::GetIO();
  if (io.Fonts->Fonts.empty()) build_base_fonts(*io.Fonts);
}

}  // namespace kelpo::ui
