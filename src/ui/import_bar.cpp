#include "ui/import_bar.h"

#include <fmt/format.h>

#include <algorithm>

#include "app/import_run.h"
#include "app/save_settings.h"
#include "ui/style.h"
#include "ui/text_layout.h"
#include "ui/widgets.h"

namespace kelpo::ui {
namespace {

const ImVec2 kButtonArea(200.f, 100.f);
// Between the menu and the button: little, so the failure lines under the
// button get what the panel has left.
constexpr float kSpaceAboveButton = 12.f;

struct ProgressText {
  std::string operator()(const progress::Idle&) const { return {}; }
  std::string operator()(const progress::Starting&) const { return "Starting Import"; }
  std::string operator()(const progress::FoundGames& found) const {
    return fmt::format("Found {} games to import", found.count);
  }
  std::string operator()(const progress::SearchingImages&) const { return "Searching for images"; }
  std::string operator()(const progress::DownloadingImages& downloading) const {
    return fmt::format("Downloading {} images", downloading.count);
  }
  std::string operator()(const progress::Done&) const { return "Done importing games"; }
  std::string operator()(const progress::Error& error) const { return fmt::format("Error: {}", error.text); }
};

// Centres the next item of `width` points in the window's content width.
void centre_next(float width) {
  const float free = ImGui::GetContentRegionAvail().x - width;
  if (free > 0) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + free / 2);
}

void start_import(UiApp& app) {
  if (Status saved = save_edited_settings(app); !saved) {
    fmt::print(stderr, "Failed to save settings {}\n", saved.error().detailed());
  }
  (void)run_import(app, false);
}

}  // namespace

std::string import_progress_text(const ImportProgress& value) { return std::visit(ProgressText{}, value); }

bool import_button_active(const UiApp& app) {
  // The flag covers an import whose channel a later run replaced.
  return !is_running(app.import_progress.read()) && !app.import_running->load() &&
         all_finished(app.platform_scans);
}

void import_status_row(std::string_view value) {
  spinner(ImGui::GetTextLineHeight() / 2);
  ImGui::SameLine(0.f, ImGui::GetStyle().ItemInnerSpacing.x);
  text(value);
}

namespace {

// What a finished import wrote on standard error: a part that failed (the
// collections not written, an image not saved) while the rest was done.
std::vector<std::string> error_lines_of(const ImportProgress& value) {
  const auto* done = std::get_if<progress::Done>(&value);
  if (!done) return {};
  std::vector<std::string> lines = done->error_lines;
  if (done->more_error_lines > 0) {
    lines.push_back(fmt::format("and {} more lines on standard error", done->more_error_lines));
  }
  return lines;
}

// The height the lines take in the error colour, each wrapped to `room`, as
// ImGui measures them: the blocks and the spacing between them.
float error_lines_height(const std::vector<std::string>& lines, float room) {
  float height = 0.f;
  for (const std::string& line : lines) {
    const std::size_t rows = break_lines(*ImGui::GetFont(), ImGui::GetFontSize(), line, room, Breaks::Words).size();
    height += static_cast<float>(rows) * ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y;
  }
  return lines.empty() ? 0.f : height - ImGui::GetStyle().ItemSpacing.y;
}

// The failure lines in an area of their own filling the rest of the panel,
// so the menu and the button above never scroll and the area's scroll bar
// lies beside the lines alone. Its content height and its scroll bar are
// given before it begins: ImGui would otherwise learn them only at the end
// of the frame (and shows no scroll bar in an area's first frame), and with
// no further input there is no next frame, so lines past the bottom would
// stay out of reach until the pointer moved.
void failure_lines(const std::vector<std::string>& lines) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 room = ImGui::GetContentRegionAvail();
  const float height = std::max(room.y, ImGui::GetTextLineHeight());
  float content = error_lines_height(lines, room.x);
  ImGuiWindowFlags flags = ImGuiWindowFlags_None;
  if (content > height) {
    content = error_lines_height(lines, room.x - style.ScrollbarSize);
    flags |= ImGuiWindowFlags_AlwaysVerticalScrollbar;
  }
  ImGui::SetNextWindowContentSize(ImVec2(0.f, content));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0.f, 0.f, 0.f, 0.f));
  ImGui::BeginChild("failure lines", ImVec2(0.f, height), false, flags);
  ImGui::PopStyleColor();
  for (const std::string& line : lines) error_text(line);
  ImGui::EndChild();
}

}  // namespace

void import_bar(UiApp& app) {
  const ImportProgress value = app.import_progress.read();
  const std::vector<std::string> error_lines = error_lines_of(value);
  const bool running = is_running(value);
  if (running) request_redraw();
  const std::string status = import_progress_text(value);
  const bool active = import_button_active(app);

  // Laid out from the menu down, whatever the import shows: the button, the
  // text under it, and the failure lines in the rest of the panel. Nothing
  // above the lines moves when they come or go.
  space(kSpaceAboveButton - ImGui::GetStyle().ItemSpacing.y);
  centre_next(kButtonArea.x);
  const bool clicked = picture_button(services().pictures.import_button, kButtonArea, "Import");
  hover_text(active ? "Import your games into steam" : "Waiting for sync to finish");
  if (clicked && active) start_import(app);

  if (status.empty()) return;
  const float text_width = ImGui::CalcTextSize(status.c_str(), nullptr, false).x;
  if (std::holds_alternative<progress::Error>(value)) {
    if (text_width < ImGui::GetContentRegionAvail().x) centre_next(text_width);
    error_text(status);
  } else if (running) {
    centre_next(text_width + ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemInnerSpacing.x);
    import_status_row(status);
  } else {
    centre_next(text_width);
    text(status);
  }
  if (!error_lines.empty()) failure_lines(error_lines);
}

}  // namespace kelpo::ui
