// The Backup page: make a backup of every user's shortcuts file, and restore
// one by a click.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/ui_app.h"

namespace kelpo::ui {

// Loads the list when `backups` is empty and draws the page. A failed restore
// stays in red on the page until the next restore succeeds.
void backup_page(UiApp& app);

// One button per backup; a click backs up the current files, then restores
// the clicked one over the shortcuts file of the user it belongs to. True in
// the frame of a restore: the folder then holds new backups, so the caller
// reads the list again. While `import_running`, a click restores nothing and
// says why in `restore_error`: the import would write its own result over the
// restored file, or the restore over the import's.
bool backup_list(const std::vector<std::filesystem::path>& backups, const SteamSettings& steam,
                 bool import_running, std::optional<std::filesystem::path>& last_restored,
                 std::optional<std::string>& restore_error);

}  // namespace kelpo::ui
