#include "ui/import_bar.h"

#include <fmt/format.h>

#include "app/import_run.h"
#include "app/save_settings.h"
#include "ui/failure_lines.h"
#include "ui/style.h"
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
  return failure_lines_of(*done);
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
  // Under the button lies the import's progress, which a keyboard user
  // who pressed it waits to read.
  pointer_hover_text(active ? "Import your games into steam" : "Waiting for sync to finish");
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
  // The lines fill the rest of the panel, so the menu and the button above
  // never scroll.
  if (!error_lines.empty()) failure_lines(error_lines, ImGui::GetContentRegionAvail().y);
}

}  // namespace kelpo::ui
