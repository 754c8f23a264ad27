#include "ui/backup_page.h"

#include <fmt/format.h>
#include <imgui.h>

#include "app/backups.h"
#include "core/text.h"
#include "settings/config_paths.h"
#include "ui/widgets.h"

namespace kelpo::ui {

void backup_list(const std::vector<std::filesystem::path>& backups, const SteamSettings& steam,
                 std::optional<std::filesystem::path>& last_restored,
                 std::optional<std::string>& restore_error) {
  int row = 0;
  for (const std::filesystem::path& backup : backups) {
    ImGui::PushID(row++);
    const std::string caption = path_text(backup);
    if (button(caption)) {
      backup_shortcuts(steam);
      std::string failure;
      switch (restore_backup_to_user(steam, backup, backups_folder_path(), std::chrono::system_clock::now(),
                                     &failure)) {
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
  }
}

void backup_page(UiApp& app) {
  heading("Backups");
  text("Here you can restore backed up shortcuts files");
  text("Click a backup to restore it, your current shortcuts will be backed up first");
  space(15.f);
  if (app.last_restored) heading(fmt::format("Last restored {}", quote_path(*app.last_restored)));
  if (button("Click here to create a new backup")) {
    backup_shortcuts(app.settings.steam);
    app.backups = list_backups();
  } else if (!app.backups) {
    app.backups = list_backups();
  }
  if (app.notices.restore_error) error_text(*app.notices.restore_error);
  if (app.backups->empty()) {
    text("No backups found, they will be created every time you run import");
    return;
  }
  ImGui::BeginChild("backups", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar);
  backup_list(*app.backups, app.settings.steam, app.last_restored, app.notices.restore_error);
  ImGui::EndChild();
}

}  // namespace kelpo::ui
