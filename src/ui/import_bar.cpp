#include "ui/import_bar.h"

#include <fmt/format.h>

#include "app/import_run.h"
#include "app/save_settings.h"
#include "ui/style.h"
#include "ui/text_layout.h"
#include "ui/widgets.h"

namespace kelpo::ui {
namespace {

const ImVec2 kButtonArea(200.f, 100.f);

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

// The height the lines take in the error colour, each wrapped to the room.
float error_lines_height(const std::vector<std::string>& lines) {
  const float room = ImGui::GetContentRegionAvail().x;
  float height = 0.f;
  for (const std::string& line : lines) {
    const std::size_t rows = break_lines(*ImGui::GetFont(), ImGui::GetFontSize(), line, room, Breaks::Words).size();
    height += static_cast<float>(rows) * ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y;
  }
  return height;
}

void import_bar(UiApp& app) {
  const ImportProgress value = app.import_progress.read();
  const std::vector<std::string> error_lines = error_lines_of(value);
  const bool running = is_running(value);
  if (running) request_redraw();
  const std::string status = import_progress_text(value);
  const bool active = import_button_active(app);

  // Laid out from the bottom of the panel up: the text at the bottom edge,
  // the button above it.
  const ImGuiStyle& style = ImGui::GetStyle();
  const float text_row = ImGui::GetFrameHeight();
  const float bottom = ImGui::GetWindowHeight() - style.WindowPadding.y;
  float top = bottom - kButtonArea.y;
  if (!status.empty()) top -= text_row + style.ItemSpacing.y;
  top -= error_lines_height(error_lines);
  if (top > ImGui::GetCursorPosY()) ImGui::SetCursorPosY(top);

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
    centre_next(text_width + ImGui::GetTextLineHeight() + style.ItemInnerSpacing.x);
    import_status_row(status);
  } else {
    centre_next(text_width);
    text(status);
  }
  for (const std::string& line : error_lines) error_text(line);
}

}  // namespace kelpo::ui
