#include "ui/failure_lines.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>

#include "ui/text_layout.h"
#include "ui/widgets.h"

namespace kelpo::ui {

std::vector<std::string> failure_lines_of(const progress::Done& done) {
  std::vector<std::string> lines = done.error_lines;
  if (done.more_error_lines > 0) {
    lines.push_back(fmt::format("and {} more lines on standard error", done.more_error_lines));
  }
  return lines;
}

float failure_lines_height(const std::vector<std::string>& lines, float width) {
  float height = 0.f;
  for (const std::string& line : lines) {
    const std::size_t rows = break_lines(*ImGui::GetFont(), ImGui::GetFontSize(), line, width, Breaks::Words).size();
    height += static_cast<float>(rows) * ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y;
  }
  return lines.empty() ? 0.f : height - ImGui::GetStyle().ItemSpacing.y;
}

// The area's content height and its scroll bar are given before it begins:
// ImGui would otherwise learn them only at the end of the frame (and shows
// no scroll bar in an area's first frame), and with no further input there
// is no next frame, so lines past the bottom would stay out of reach until
// the pointer moved.
void failure_lines(const std::vector<std::string>& lines, float height) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float width = ImGui::GetContentRegionAvail().x;
  height = std::max(height, ImGui::GetTextLineHeight());
  float content = failure_lines_height(lines, width);
  ImGuiWindowFlags flags = ImGuiWindowFlags_None;
  if (content > height) {
    content = failure_lines_height(lines, width - style.ScrollbarSize);
    flags |= ImGuiWindowFlags_AlwaysVerticalScrollbar;
  }
  ImGui::SetNextWindowContentSize(ImVec2(0.f, content));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0.f, 0.f, 0.f, 0.f));
  ImGui::BeginChild("failure lines", ImVec2(0.f, height), false, flags);
  ImGui::PopStyleColor();
  for (const std::string& line : lines) error_text(line);
  ImGui::EndChild();
  // Lines alone hold no control for the arrows to step to: ImGui frames the
  // area as a whole, Enter steps in and the arrows then scroll it.
  focus_hint("Enter: scroll these lines with the arrows. Escape: leave them.");
}

}  // namespace kelpo::ui
