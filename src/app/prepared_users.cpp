/*
 * Does a user's file work ahead of the import and later checks whether it still holds.
 * prepare_users stamps each user's shortcuts file before reading, backing up and parsing it.
 * files_unchanged stamps the same paths again and compares the two. Any change in size or time
 * since the read makes the import work from the files as they are then.
 */
#include "app/prepared_users.h"

#include <system_error>

namespace kelpo {

namespace fs = std::filesystem;

namespace {

fs::path shortcuts_place(const SteamUser& user) {
  return user.shortcuts_file.value_or(user.user_folder / "config" / "shortcuts.vdf");
}

// Any filesystem error gives nothing, so a missing file and one that cannot be queried compare
// alike.
std::optional<FileStamp> stamp_of(const fs::path& file) {
  std::error_code error;
  FileStamp stamp;
  stamp.size = fs::file_size(file, error);
  if (error) return std::nullopt;
  stamp.modified = fs::last_write_time(file, error);
  if (error) return std::nullopt;
  return stamp;
}

}  // namespace

PreparedUsers prepare_users(const SteamSettings& steam, const fs::path& backup_folder,
                            std::chrono::system_clock::time_point when, ErrorLines* errors) {
  PreparedUsers prepared{find_steam_users(steam, errors), {}, {}, {}, {}};
  // With no users found, the stamps, files, backups and parsed lists stay empty.
  if (!prepared.users) return prepared;
  // The stamp is taken before the read, so a write that lands during the
  // read shows as a change.
  for (const SteamUser& user : *prepared.users) prepared.stamps.push_back(stamp_of(shortcuts_place(user)));
  prepared.files = read_user_files(*prepared.users);
  prepared.backups = copy_user_files(prepared.files, backup_folder, when);
  prepared.parsed.resize(prepared.files.size());
  // Every file gets a parsed slot, left empty when its bytes were not read, so indexes stay
  // matched to files.
  for (std::size_t i = 0; i < prepared.files.size(); ++i) {
    const UserFile& file = prepared.files[i];
    if (file.bytes && *file.bytes) {
      prepared.parsed[i] = parse_user_shortcut_views(*file.user.shortcuts_file, **file.bytes);
    }
  }
  return prepared;
}

bool files_unchanged(const PreparedUsers& prepared) {
  if (!prepared.users) return false;  // the users may be there by now
  for (std::size_t i = 0; i < prepared.users->size(); ++i) {
    if (stamp_of(shortcuts_place((*prepared.users)[i])) != prepared.stamps[i]) return false;
  }
  return true;
}

}  // namespace kelpo
