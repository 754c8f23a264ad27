#include "ui/backup_page.h"

#include <fmt/format.h>
#include <imgui.h>

#include "app/backups.h"
#include "core/text.h"
#include "settings/config_paths.h"
#include "ui/widgets.h"

namespace kelpo::ui {
namespace {

bool backup_row(const std::filesystem::path& backup, int row, const SteamSettings& steam, bool import_running,
                std::optional<std::filesystem::path>& last_restored, std::optional<std::string>& restore_error) {
  ImGui::PushID(row);
  const std::string caption = path_text(backup);
  // Cut at its start where it must be: the user and the time are at its end.
  const bool clicked = button(caption, Cut::Folders);
  if (clicked && import_running) {
    restore_error = kWaitForImport;
  } else if (clicked) {
    // One time for both copies: the restore's copy of the current file then
    // has the name and bytes of the one just made and reuses it, instead of
    // adding a second copy when the clock ticks between the two.
    const auto now = std::chrono::system_clock::now();
    backup_shortcuts(steam, backups_folder_path(), now);
    std::string failure;
    switch (restore_backup_to_user(steam, backup, backups_folder_path(), now, &failure)) {
      case RestoreOutcome::Restored:
        last_restored = backup;
        restore_error.reset();
        break;
      case RestoreOutcome::NoUser:
        restore_error = fmt::format("No Steam user with a shortcuts file owns {}", caption);
        break;
      case RestoreOutcome::Failed:
        restore_error = std::move(failure);
        break;
    }
  }
  ImGui::PopID();
  return clicked && !import_running;
}

}  // namespace

bool backup_list(const std::vector<std::filesystem::path>& backups, const SteamSettings& steam,
                 bool import_running, std::optional<std::filesystem::path>& last_restored,
                 std::optional<std::string>& restore_error) {
  bool restored = false;
  // Backups pile up over the years; only the rows in view are laid out.
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(backups.size()), ImGui::GetFrameHeightWithSpacing());
  while (clipper.Step()) {
    for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
      restored |= backup_row(backups[static_cast<std::size_t>(row)], row, steam, import_running, last_restored,
                             restore_error);
    }
  }
  return restored;
}

void backup_page(UiApp& app) {
  heading("Backups");
  wrapped_text("Here you can restore backed up shortcuts files");
  wrapped_text("Click a backup to restore it, your current shortcuts will be backed up first");
  space(15.f);
  // Whole: the user must see which file it was, however deep the folder.
  if (app.last_restored) heading_with_path("Last restored", quote_path(*app.last_restored));
  if (button("Click here to create a new backup")) {
    backup_shortcuts(app.settings.steam);
    app.backups = list_backups();
  } else if (!app.backups) {
    app.backups = list_backups();
  }
  if (app.notices.restore_error) error_text(*app.notices.restore_error);
  if (app.backups->empty()) {
    wrapped_text("No backups found, they will be created every time you run import");
    return;
  }
  begin_scroll_area("backups", ImGuiWindowFlags_HorizontalScrollbar);
  const bool restored = backup_list(*app.backups, app.settings.steam, app.import_running->load(),
                                    app.last_restored, app.notices.restore_error);
  ImGui::EndChild();
  // The restore made a backup of each user first: list them.
  if (restored) app.backups = list_backups();
}

}  // namespace kelpo::ui
