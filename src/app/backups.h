// Backups of the users' shortcuts files.
//
// Before every import, and when the user asks for it, each Steam user's
// shortcuts.vdf is copied into the configuration folder's "backup" folder as
// "{user_id}-{YYYY-MM-DD-hh-mm-ss}-shortcuts.vdf" (UTC). The byte order of
// these names groups backups by user and sorts each user's by time. A backup
// is never overwritten with different bytes: a second backup of one user in
// the same second gets "-shortcuts_NN.vdf", which still sorts after the first.
//
// All of it is synchronous file work on the caller's thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "steam/utils.h"

namespace kelpo {

// "2024-03-09-14-05-59" for that moment in UTC.
std::string backup_time_text(std::chrono::system_clock::time_point when);

struct BackupOutcome {
  // Users whose file could not be copied. The import writes nothing for them:
  // changing a file that has no copy would make the change impossible to undo.
  std::vector<SteamUser> failed_users;
};

// Copies every user's shortcuts file into `backup_folder` (default: the
// configuration folder's backup folder). Prints "Backed up shortcut at: {}" or
// "Failed to backup shortcut at: {}, error: {}" per user. When the Steam users
// cannot be found nothing is copied or printed.
BackupOutcome backup_shortcuts(const SteamSettings& steam);
BackupOutcome backup_shortcuts(const SteamSettings& steam, const std::filesystem::path& backup_folder,
                               std::chrono::system_clock::time_point when);

// The ".vdf" files of the backup folder, newest first per user, users in
// descending byte order of their ids. Never fails: an unreadable folder gives
// an empty list.
std::vector<std::filesystem::path> list_backups();
std::vector<std::filesystem::path> list_backups(const std::filesystem::path& backup_folder);

// Copies `backup` over the shortcuts file of the user it belongs to: the user
// whose id, followed by "-" and a backup time, begins the file name. The
// backup must parse as a shortcuts file, and the user's current file is
// backed up first; when either fails nothing is changed. Returns true only
// when the file was restored.
bool restore_backup(const SteamSettings& steam, const std::filesystem::path& backup);
bool restore_backup(const SteamSettings& steam, const std::filesystem::path& backup,
                    const std::filesystem::path& backup_folder,
                    std::chrono::system_clock::time_point when);

enum class RestoreOutcome {
  Restored,
  NoUser,  // no current user with a shortcuts file owns the backup; nothing changed
  Failed,  // the user was found but the file could not be restored; nothing changed
};

// restore_backup with its outcome told apart; on Failed, `failure` (when
// given) receives "Could not restore {path}: {reason}" for the window.
RestoreOutcome restore_backup_to_user(const SteamSettings& steam, const std::filesystem::path& backup,
                                      const std::filesystem::path& backup_folder,
                                      std::chrono::system_clock::time_point when,
                                      std::string* failure = nullptr);

}  // namespace kelpo
