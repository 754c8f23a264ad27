// Backups of the users' shortcuts files.
//
// Before every import, and when the user asks for it, each Steam user's
// shortcuts.vdf is copied into the configuration folder's "backup" folder as
// "{user_id}-{YYYY-MM-DD-hh-mm-ss}-shortcuts.vdf" (UTC). The byte order of
// these names groups backups by user and sorts each user's by time. A backup
// is never overwritten with different bytes: a second backup of one user in
// the same second gets "-shortcuts_NN.vdf", which still sorts after the first.
//
// All of it is synchronous file work; backup_user_files copies up to four
// users' files at once, on threads that end before it returns.
#pragma once

#include <chrono>
#include <filesystem>
#include <expected>
#include <optional>
#include <span>
#include <system_error>
#include <string>
#include <vector>

#include "core/error_lines.h"
#include "os/read_file.h"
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

// One user's shortcuts file as the import reads it: once, for both the
// backup and the synchronisation.
struct UserFile {
  SteamUser user;
  // The file's bytes or the read's error; nullopt when the user has no file.
  std::optional<std::expected<os::LargeBytes, std::error_code>> bytes;
};

// Reads the shortcuts file of each user, in order.
std::vector<UserFile> read_user_files(const std::vector<SteamUser>& users);

// backup_shortcuts for users whose files were read already: copies the bytes
// read (a failed read is a failed backup, printed as such). Users without a
// file get no backup and no line.
BackupOutcome backup_user_files(std::span<const UserFile> files, const std::filesystem::path& backup_folder,
                                std::chrono::system_clock::time_point when);

// Where one user's copy went (or was meant to go), and why it failed.
struct BackupCopy {
  SteamUser user;
  std::filesystem::path target;
  std::error_code error;
};

// backup_user_files in its two steps, for a run that makes the copies early
// and prints their lines where the import prints them: the copies, made and
// synced, with nothing printed; then their lines and the outcome (a failed
// copy's line through `errors`, see print_error_line).
std::vector<BackupCopy> copy_user_files(std::span<const UserFile> files, const std::filesystem::path& backup_folder,
                                        std::chrono::system_clock::time_point when);
BackupOutcome report_backups(std::span<const BackupCopy> copies, ErrorLines* errors = nullptr);

// Copies one user's current shortcuts file into `backup_folder`, printing as
// backup_shortcuts does; for a write to that file outside an import (a
// disconnect). Fails with "Could not back up {path} first" when the user has
// no file or it cannot be copied.
std::expected<void, std::string> backup_user_file(const SteamUser& user, const std::filesystem::path& backup_folder,
                                                  std::chrono::system_clock::time_point when);

// The ".vdf" files of the backup folder, newest first per user, users in
// descending byte order of their ids. Never fails: an unreadable folder gives
// an empty list.
std::vector<std::filesystem::path> list_backups();
std::vector<std::filesystem::path> list_backups(const std::filesystem::path& backup_folder);

// Copies `backup` over the shortcuts file of the user it belongs to: the user
// whose id, followed by "-" and a backup time, begins the file name. A user
// without a shortcuts file gets <user folder>/config/shortcuts.vdf (config
// is created when missing). The backup must parse as a shortcuts file, and
// the user's current file, when there is one, is backed up first; when
// either fails nothing is changed. Returns true only when the file was
// restored; every failure past finding the user prints
// "Failed to restored shortcut to path : {} gave error: {}" on standard
// error, and no partial file is left.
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
