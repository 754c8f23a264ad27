/*
 * Copies each Steam user's shortcuts file into a backups folder under a name made of the user id
 * and a UTC second, and restores a chosen backup over a user's current file. A single backup
 * reads, copies and prints one user at a time. The batch path reads every file first
 * (read_user_files), copies up to four at once with the per-write folder sync off
 * (copy_user_files), syncs the folder once, then prints each outcome (report_backups). A restore
 * finds the owning user from the backup's name, checks that the backup parses as a shortcuts file,
 * and backs up the current file before writing over it.
 */
#include "app/backups.h"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <regex>

#include "core/error_lines.h"
#include "core/runtime.h"
#include "core/text.h"
#include "os/read_file.h"
#include "os/safe_write.h"
#include "settings/config_paths.h"
#include "shortcuts_vdf/shortcuts_file.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;

// Backups in one second beyond the first; names stay sortable up to 99.
constexpr int kMaxSameSecondBackups = 99;

// Users whose files are copied at once: enough to keep the disk busy.
constexpr std::size_t kParallelBackups = 4;

// Sequence 0 has no suffix: user "123" and time T give "123-T-shortcuts.vdf", and sequence 5 gives
// "123-T-shortcuts_05.vdf". The two-digit pad keeps suffixed names one width, and '.' sorts before
// '_', so the unsuffixed name comes first.
std::string backup_name(const std::string& user_id, const std::string& time, int sequence) {
  if (sequence == 0) return fmt::format("{}-{}-shortcuts.vdf", user_id, time);
  return fmt::format("{}-{}-shortcuts_{:02}.vdf", user_id, time, sequence);
}

// Picks a name for a new backup of `bytes`. An existing backup of the same
// name with the same bytes is reused: copying it again would change nothing.
std::optional<fs::path> free_backup_path(const fs::path& folder, const std::string& user_id,
                                         const std::string& time, std::string_view bytes) {
  // Tries at most 100 names, 0 through 99. A name is free only when exists() says no without an
  // error. An existing name whose bytes differ or cannot be read is passed over. nullopt when
  // every name is taken.
  for (int sequence = 0; sequence <= kMaxSameSecondBackups; ++sequence) {
    fs::path candidate = folder / backup_name(user_id, time, sequence);
    std::error_code error;
    if (!fs::exists(candidate, error) && !error) return candidate;
    auto existing = os::read_large_file(candidate);
    if (existing && std::string_view(*existing) == bytes) return candidate;
  }
  return std::nullopt;
}

// Copies one user's file whose bytes were read (or failed to read) already.
BackupCopy copy_user_bytes(const SteamUser& user, const std::expected<os::LargeBytes, std::error_code>& bytes,
                           const fs::path& folder, const std::string& time, os::WriteOptions options) {
  // No name was picked for a failed read, so the error is reported against the sequence-0 name.
  if (!bytes) return {user, folder / backup_name(user.user_id, time, 0), bytes.error()};
  std::optional<fs::path> target = free_backup_path(folder, user.user_id, time, *bytes);
  if (!target) {
    // Every same-second name holds other bytes: reported as file_exists against the sequence-0
    // name.
    return {user, folder / backup_name(user.user_id, time, 0), std::make_error_code(std::errc::file_exists)};
  }
  // The options are passed through; the batch copy turns off the folder sync here and syncs once
  // afterwards.
  if (auto written = os::write_file_atomically(*target, *bytes, options); !written) {
    return {user, std::move(*target), written.error().error};
  }
  return {user, std::move(*target), {}};
}

// Prints the outcome line of a copy. True on success.
bool print_backup(const BackupCopy& copy, ErrorLines* errors) {
  if (copy.error) {
    // Gives print_error_line both a detailed and a plain wording of the same failure.
    print_error_line(errors,
                     fmt::format("Failed to backup shortcut at: {}, error: {}", quote_path(copy.target),
                                 os_error_debug(copy.error)),
                     fmt::format("Failed to backup shortcut at: {}, error: {}", quote_path(copy.target),
                                 os_error_text(copy.error)));
    return false;
  }
  fmt::print("Backed up shortcut at: {}\n", quote_path(copy.target));
  return true;
}

bool backup_user_bytes(const SteamUser& user, const std::expected<os::LargeBytes, std::error_code>& bytes,
                       const fs::path& folder, const std::string& time) {
  // Uses default write options, unlike the batch copy, which sets sync_folder to false.
  return print_backup(copy_user_bytes(user, bytes, folder, time, {}), nullptr);
}

bool backup_user(const SteamUser& user, const fs::path& folder, const std::string& time) {
  // Precondition: user.shortcuts_file holds a value; every caller checks it first.
  return backup_user_bytes(user, os::read_large_file(*user.shortcuts_file), folder, time);
}

void print_restore_failure(const fs::path& target, std::string_view error) {
  fmt::print(stderr, "Failed to restored shortcut to path : {} gave error: {}\n", path_text(target), error);
}

// True when `name` is "{user_id}-YYYY-MM-DD-hh-mm-ss-..." for this user.
bool backup_belongs_to(const std::string& name, const std::string& user_id) {
  // The caller's id must be followed by '-' and then the stamp, so id "12" does not claim
  // "123-...". The ^ anchors at the first character after that dash, because regex_search is given
  // only that range.
  static const std::regex kTimeStamp(R"(^\d{4}-\d{2}-\d{2}-\d{2}-\d{2}-\d{2}-)");
  if (name.size() <= user_id.size() || name.compare(0, user_id.size(), user_id) != 0 ||
      name[user_id.size()] != '-') {
    return false;
  }
  return std::regex_search(name.begin() + static_cast<std::ptrdiff_t>(user_id.size()) + 1,
                           name.end(), kTimeStamp);
}

}  // namespace

std::string backup_time_text(std::chrono::system_clock::time_point when) {
  // to_time_t drops the fraction of a second. The text has the "YYYY-MM-DD-hh-mm-ss" shape that
  // backup_belongs_to matches.
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &seconds);
#else
  gmtime_r(&seconds, &utc);
#endif
  return fmt::format("{:04}-{:02}-{:02}-{:02}-{:02}-{:02}", utc.tm_year + 1900, utc.tm_mon + 1,
                     utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

BackupOutcome backup_shortcuts(const SteamSettings& steam) {
  return backup_shortcuts(steam, backups_folder_path(), std::chrono::system_clock::now());
}

BackupOutcome backup_shortcuts(const SteamSettings& steam, const fs::path& backup_folder,
                               std::chrono::system_clock::time_point when) {
  BackupOutcome outcome;
  auto users = find_steam_users(steam);
  // When no users are found, the outcome lists no failures.
  if (!users) return outcome;
  const std::string time = backup_time_text(when);
  for (const SteamUser& user : *users) {
    // A user without a shortcuts file is skipped, not counted as failed.
    if (!user.shortcuts_file) continue;
    if (!backup_user(user, backup_folder, time)) outcome.failed_users.push_back(user);
  }
  return outcome;
}

std::expected<void, std::string> backup_user_file(const SteamUser& user, const fs::path& backup_folder,
                                                  std::chrono::system_clock::time_point when) {
  // Fails both when the user has no file and when the copy fails. The message names the path Steam
  // would use.
  if (user.shortcuts_file && backup_user(user, backup_folder, backup_time_text(when))) return {};
  const fs::path file = user.shortcuts_file.value_or(user.user_folder / "config" / "shortcuts.vdf");
  return std::unexpected(fmt::format("Could not back up {} first", path_text(file)));
}

std::vector<fs::path> list_backups() { return list_backups(backups_folder_path()); }

std::vector<fs::path> list_backups(const fs::path& backup_folder) {
  std::vector<fs::path> backups;
  std::error_code error;
  // A folder that cannot be opened gives an empty list; an error partway stops the walk and keeps
  // what was found.
  fs::directory_iterator it(backup_folder, error);
  if (error) return backups;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    const fs::path& path = it->path();
    // Every ".vdf" file counts, whatever its name.
    if (path.has_extension() && path_text(path.extension()) == ".vdf") backups.push_back(path);
  }
  // Descending order: for one user id, later timestamps come first.
  std::sort(backups.begin(), backups.end(), std::greater<>());
  return backups;
}

bool restore_backup(const SteamSettings& steam, const fs::path& backup) {
  return restore_backup(steam, backup, backups_folder_path(), std::chrono::system_clock::now());
}

bool restore_backup(const SteamSettings& steam, const fs::path& backup,
                    const fs::path& backup_folder, std::chrono::system_clock::time_point when) {
  return restore_backup_to_user(steam, backup, backup_folder, when) == RestoreOutcome::Restored;
}

RestoreOutcome restore_backup_to_user(const SteamSettings& steam, const fs::path& backup,
                                      const fs::path& backup_folder,
                                      std::chrono::system_clock::time_point when,
                                      std::string* failure) {
  // Prints the failure and, when asked, fills `failure` with a message that names the target.
  auto failed = [&](const fs::path& target, std::string error) {
    print_restore_failure(target, error);
    if (failure) *failure = fmt::format("Could not restore {}: {}", path_text(target), error);
    return RestoreOutcome::Failed;
  };
  if (!backup.has_filename()) return RestoreOutcome::NoUser;
  const std::string name = path_text(backup.filename());
  auto users = find_steam_users(steam);
  if (!users) return RestoreOutcome::NoUser;
  // The first user whose id and '-' begin the name owns the backup.
  auto user = std::find_if(users->begin(), users->end(), [&](const SteamUser& candidate) {
    return backup_belongs_to(name, candidate.user_id);
  });
  if (user == users->end()) return RestoreOutcome::NoUser;
  // A user whose shortcuts.vdf was deleted gets it back where Steam looks.
  const fs::path target = user->shortcuts_file.value_or(user->user_folder / "config" / "shortcuts.vdf");

  auto bytes = os::read_file(backup);
  if (!bytes) return failed(target, os_error_debug(bytes.error()));
  // Parsed only to reject a file that is not a shortcuts file; the bytes are written exactly as
  // read.
  if (auto parsed = parse_shortcuts_file(*bytes); !parsed) {
    return failed(target, fmt::format("the backup is not a shortcuts file: {}", parsed.error()));
  }
  // The current file is about to be replaced: without a copy of it the
  // restore could not be undone.
  if (user->shortcuts_file && !backup_user(*user, backup_folder, backup_time_text(when))) {
    if (failure) {
      *failure = fmt::format("Could not restore {}: its current file could not be backed up first",
                             path_text(target));
    }
    return RestoreOutcome::Failed;
  }
  std::error_code error;
  // Creates the config folder for a user whose folder has none.
  fs::create_directories(target.parent_path(), error);
  if (error) return failed(target, os_error_debug(error));
  if (auto written = os::write_file_atomically(target, *bytes); !written) {
    return failed(target, os_error_debug(written.error().error));
  }
  fmt::print("Restored shortcut to path : {}\n", path_text(target));
  return RestoreOutcome::Restored;
}

std::vector<UserFile> read_user_files(const std::vector<SteamUser>& users) {
  std::vector<UserFile> files;
  files.reserve(users.size());
  for (const SteamUser& user : users) {
    UserFile file{user, std::nullopt};
    // A user without a shortcuts file keeps bytes as nullopt. A failed read is stored as the error
    // inside bytes, so the copy step reports it.
    if (user.shortcuts_file) file.bytes = os::read_large_file(*user.shortcuts_file);
    files.push_back(std::move(file));
  }
  return files;
}

BackupOutcome backup_user_files(std::span<const UserFile> files, const fs::path& backup_folder,
                                std::chrono::system_clock::time_point when) {
  return report_backups(copy_user_files(files, backup_folder, when));
}

std::vector<BackupCopy> copy_user_files(std::span<const UserFile> files, const fs::path& backup_folder,
                                        std::chrono::system_clock::time_point when) {
  std::vector<const UserFile*> to_copy;
  for (const UserFile& file : files) {
    // Only files that were read or failed to read are copied. A read error still gets an entry
    // that carries it.
    if (file.bytes) to_copy.push_back(&file);
  }
  // Each copy waits on the disk to make it durable; the copies are made at
  // once, and the folder is synced once for all of them.
  const std::string time = backup_time_text(when);
  // Sized up front; each task writes only its own index, so no lock is needed.
  std::vector<BackupCopy> copies(to_copy.size());
  for_each_bounded(to_copy.size(), kParallelBackups, [&](std::size_t i) {
    try {
      copies[i] = copy_user_bytes(to_copy[i]->user, *to_copy[i]->bytes, backup_folder, time,
                                  os::WriteOptions{.sync_folder = false});
    } catch (...) {
      // Any exception becomes not_enough_memory, reported against the sequence-0 name.
      copies[i] = {to_copy[i]->user, backup_folder / backup_name(to_copy[i]->user.user_id, time, 0),
                   std::make_error_code(std::errc::not_enough_memory)};
    }
  });
  // A copy whose name the disk may forget is no copy.
  const bool any_copied = std::any_of(copies.begin(), copies.end(), [](const BackupCopy& c) { return !c.error; });
  // The folder is synced only when something was written. If the sync fails, every copy that had
  // succeeded takes the sync error.
  if (any_copied) {
    if (const std::error_code synced = os::sync_folder(backup_folder)) {
      for (BackupCopy& copy : copies) {
        if (!copy.error) copy.error = synced;
      }
    }
  }
  return copies;
}

BackupOutcome report_backups(std::span<const BackupCopy> copies, ErrorLines* errors) {
  BackupOutcome outcome;
  for (const BackupCopy& copy : copies) {
    // Outcomes are printed in the order of `copies`; each failure adds that copy's user.
    if (!print_backup(copy, errors)) outcome.failed_users.push_back(copy.user);
  }
  return outcome;
}

}  // namespace kelpo
