// The part of an import that needs no scan result: the Steam users found,
// each user's shortcuts file read once, copied into the backup folder and
// parsed. The window-less run starts it when it starts, beside the launcher
// scans, and the import goes on from it; its lines (the backups') wait for
// the import to print them where it always did.
//
// A file that changed between this work and the import (Steam wrote it while
// the scans ran) makes the import do the work again on the file as it is
// then: what it writes is merged into the newer file, which the newer
// backup holds. Synchronous; the caller picks the thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/backups.h"
#include "core/report.h"
#include "settings/settings.h"
#include "shortcuts_vdf/shortcuts_file.h"
#include "steam/utils.h"

namespace kelpo {

// What a shortcuts file was when it was read: its size and modification
// time; nothing for a file that was not there (or could not be asked).
struct FileStamp {
  std::uintmax_t size = 0;
  std::filesystem::file_time_type modified;

  bool operator==(const FileStamp&) const = default;
};

struct PreparedUsers {
  Result<std::vector<SteamUser>> users;
  // One per user, in the same order.
  std::vector<UserFile> files;
  std::vector<std::optional<FileStamp>> stamps;
  // One per file read: the views into its bytes, or the parse's error.
  std::vector<std::optional<Result<ShortcutViews>>> parsed;
  // Made and synced, not yet printed.
  std::vector<BackupCopy> backups;
};

// `errors`: where a skipped user folder's line goes (see find_steam_users).
PreparedUsers prepare_users(const SteamSettings& steam, const std::filesystem::path& backup_folder,
                            std::chrono::system_clock::time_point when, ErrorLines* errors = nullptr);

// False when a user's file differs now, in size or modification time, from
// when it was read, or is there now but was not then (or the other way), and
// when the users could not be found.
bool files_unchanged(const PreparedUsers& prepared);

}  // namespace kelpo
