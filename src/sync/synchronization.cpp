#include "sync/synchronization.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/text.h"
#include "shortcuts_vdf/shortcuts_file.h"
#include "steam/collections.h"

namespace kelpo {
namespace {

using AppIdSet = std::unordered_set<std::uint32_t>;

// Ignores a send that finds no receiver: the window may have moved on to a
// newer channel, and the run goes on regardless.
void send_progress(ImportProgressSender* progress, ImportProgress value) {
  if (progress != nullptr) (void)progress->send(std::move(value));
}

// The app id a record gets after renaming, or nullopt when it is not renamed.
std::optional<std::uint32_t> renamed_app_id(const ShortcutRecord& record, const RenameMap& renames) {
  const auto rename = renames.find(record.app_id);
  if (rename == renames.end()) return std::nullopt;
  return calculate_app_id(record.exe, rename->second);
}

// Steam keeps a field it added to a shortcut (a sort name the user set, a
// Flatpak id) only as long as the shortcut keeps it; an imported record takes
// the existing one's fields, plus its own fields of other names.
void carry_extra_fields(ShortcutRecord& imported, const ShortcutRecord& existing) {
  if (existing.extra_fields.empty()) return;
  std::vector<ExtraField> merged = existing.extra_fields;
  for (ExtraField& own : imported.extra_fields) {
    bool present = false;
    for (const ExtraField& field : existing.extra_fields) {
      if (field.name == own.name) {
        present = true;
        break;
      }
    }
    if (!present) merged.push_back(std::move(own));
  }
  imported.extra_fields = std::move(merged);
}

void carry_play_data(ShortcutRecord& imported, const ShortcutRecord& existing) {
  imported.open_vr = existing.open_vr;
  imported.last_play_time = existing.last_play_time;
  imported.is_hidden = existing.is_hidden;
  imported.allow_desktop_config = existing.allow_desktop_config;
  imported.allow_overlay = existing.allow_overlay;
  carry_extra_fields(imported, existing);
}

// App id -> index of the existing record with the newest last_play_time; the
// first in file order among equal times.
std::unordered_map<std::uint32_t, std::size_t> play_data_table(const std::vector<ShortcutRecord>& existing) {
  std::unordered_map<std::uint32_t, std::size_t> table;
  table.reserve(existing.size());
  for (std::size_t i = 0; i < existing.size(); ++i) {
    auto [entry, inserted] = table.try_emplace(existing[i].app_id, i);
    if (!inserted && existing[i].last_play_time > existing[entry->second].last_play_time) entry->second = i;
  }
  return table;
}

struct CollectedImport {
  std::vector<ShortcutRecord> records;                      // marked and renamed
  std::unordered_map<std::uint32_t, std::uint32_t> renamed;  // new app id -> old app id
  AppIdSet renamed_from;                                     // every old app id of a renamed record
  // The left-out app ids, together with both app ids (before and after
  // renaming) of every left-out game, so that an earlier shortcut of a
  // renamed game is known whichever id it carries.
  AppIdSet left_out;
  std::vector<NewCollection> collections;
};

CollectedImport collect_platform_shortcuts(const Settings& settings,
                                           std::span<const PlatformShortcuts> platforms,
                                           const RenameMap& renames) {
  const AppIdSet left_out(settings.blacklisted_games.begin(), settings.blacklisted_games.end());
  CollectedImport collected;
  collected.left_out = left_out;
  for (const PlatformShortcuts& platform : platforms) {
    NewCollection collection{platform.name, {}};
    collection.app_ids.reserve(platform.shortcuts.size());
    for (const ShortcutRecord& record : platform.shortcuts) {
      const std::optional<std::uint32_t> new_id = renamed_app_id(record, renames);
      collection.app_ids.push_back(new_id.value_or(record.app_id));
      // Disconnecting a renamed shortcut leaves out its new app id, so both
      // ids must keep the game out.
      if (left_out.contains(record.app_id) || (new_id && left_out.contains(*new_id))) {
        collected.left_out.insert(record.app_id);
        if (new_id) collected.left_out.insert(*new_id);
        continue;
      }
      collected.records.push_back(record);
    }
    if (!collection.app_ids.empty()) collected.collections.push_back(std::move(collection));
  }
  for (ShortcutRecord& record : collected.records) record.devkit_game_id = kOwnShortcutMarker;
  return collected;
}

void apply_renames(CollectedImport& collected, const RenameMap& renames) {
  for (ShortcutRecord& record : collected.records) {
    const auto rename = renames.find(record.app_id);
    if (rename != renames.end()) {
      const std::uint32_t old_id = record.app_id;
      record.app_name = rename->second;
      record.app_id = calculate_app_id(record.exe, record.app_name);
      collected.renamed.insert_or_assign(record.app_id, old_id);
      collected.renamed_from.insert(old_id);
    }
    fmt::print("Appid: {} name: {}\n", record.app_id, record.app_name);
  }
}

// The user's new list: their shortcuts that stay, in file order, then the
// imported ones with the play data of the shortcuts they replace.
std::vector<ShortcutRecord> merge_user_shortcuts(std::vector<ShortcutRecord> existing,
                                                 const CollectedImport& collected,
                                                 const AppIdSet& imported_ids, bool keep_own) {
  std::vector<ShortcutRecord> imported = collected.records;
  const auto table = play_data_table(existing);
  for (ShortcutRecord& record : imported) {
    auto source = table.find(record.app_id);
    if (source == table.end()) {
      const auto old_id = collected.renamed.find(record.app_id);
      if (old_id != collected.renamed.end()) source = table.find(old_id->second);
    }
    if (source != table.end()) carry_play_data(record, existing[source->second]);
  }

  std::erase_if(existing, [&](const ShortcutRecord& record) {
    if (imported_ids.contains(record.app_id)) return true;
    if (!is_own_shortcut(record)) return false;
    if (!keep_own) return true;
    // A failed scan keeps Kelpo's earlier shortcuts, except those an imported
    // record replaces under its old name and those now left out.
    return collected.renamed_from.contains(record.app_id) || collected.left_out.contains(record.app_id);
  });
  existing.reserve(existing.size() + imported.size());
  for (ShortcutRecord& record : imported) existing.push_back(std::move(record));
  return existing;
}

}  // namespace

bool is_own_shortcut(const ShortcutRecord& shortcut) {
  for (const std::string& tag : shortcut.tags) {
    if (tag == kOwnShortcutMarker) return true;
  }
  return shortcut.devkit_game_id.starts_with(kOwnShortcutMarker);
}

std::string format_run_duration(std::uint64_t nanoseconds) {
  struct Unit {
    std::uint64_t size;
    int decimals;
    const char* suffix;
  };
  static constexpr Unit kUnits[] = {
      {1'000'000'000, 9, "s"}, {1'000'000, 6, "ms"}, {1'000, 3, "µs"}, {1, 0, "ns"}};
  for (const Unit& unit : kUnits) {
    if (nanoseconds < unit.size && unit.size != 1) continue;
    const std::uint64_t whole = nanoseconds / unit.size;
    const std::uint64_t fraction = nanoseconds % unit.size;
    if (fraction == 0) return fmt::format("{}{}", whole, unit.suffix);
    std::string digits = fmt::format("{:0{}}", fraction, unit.decimals);
    while (digits.back() == '0') digits.pop_back();
    return fmt::format("{}.{}{}", whole, digits, unit.suffix);
  }
  return "0ns";
}

Status SyncResult::status() const {
  if (failed_users.empty()) return {};
  if (failed_users.size() == 1) {
    return fail(fmt::format("Failed to save shortcuts for user {}: {}", failed_users[0].user.user_id,
                            failed_users[0].error));
  }
  std::string ids;
  for (const UserWriteFailure& failure : failed_users) {
    if (!ids.empty()) ids += ", ";
    ids += failure.user.user_id;
  }
  return fail(fmt::format("Failed to save shortcuts for users {}: {}", ids, failed_users[0].error));
}

Result<SyncResult> synchronize_shortcuts(const Settings& settings,
                                         std::span<const PlatformShortcuts> platforms,
                                         std::span<const std::string> failed_platforms,
                                         std::span<const std::string> skipped_users,
                                         ImportProgressSender* progress, const RenameMap& renames) {
  auto found = find_steam_users(settings.steam);
  if (!found) return std::unexpected(std::move(found).error());
  std::vector<UserFileView> files;
  files.reserve(found->size());
  for (SteamUser& user : *found) files.push_back(UserFileView{std::move(user), std::nullopt});
  return synchronize_user_files(settings, platforms, failed_platforms, files, skipped_users, progress, renames);
}

Result<SyncResult> synchronize_user_files(const Settings& settings, std::span<const PlatformShortcuts> platforms,
                                          std::span<const std::string> failed_platforms,
                                          std::span<const UserFileView> files,
                                          std::span<const std::string> skipped_users,
                                          ImportProgressSender* progress, const RenameMap& renames) {
  std::vector<SteamUser> users;
  std::vector<const UserFileView*> kept_files;
  users.reserve(files.size());
  for (const UserFileView& file : files) {
    const SteamUser& user = file.user;
    if (std::find(skipped_users.begin(), skipped_users.end(), user.user_id) != skipped_users.end()) {
      fmt::print("Leaving the shortcuts of user {} as they are\n", user.user_id);
      continue;
    }
    users.push_back(user);
    kept_files.push_back(&file);
  }

  CollectedImport collected = collect_platform_shortcuts(settings, platforms, renames);
  send_progress(progress, progress::FoundGames{collected.records.size()});
  apply_renames(collected, renames);

  fmt::print("Found {} user(s)\n", users.size());
  const bool keep_own = !failed_platforms.empty();
  if (keep_own) {
    fmt::print("Could not scan {}: keeping the shortcuts imported from there before, and the collections\n",
               fmt::join(failed_platforms, ", "));
  }

  // Every file is read before any is written, so a file that cannot be read
  // stops the run with all files as they were.
  std::vector<UserShortcuts> user_shortcuts;
  user_shortcuts.reserve(users.size());
  for (const UserFileView* file : kept_files) {
    auto read = file->bytes && file->user.shortcuts_file
                    ? parse_user_shortcuts(*file->user.shortcuts_file, *file->bytes)
                    : read_user_shortcuts(file->user);
    if (!read) {
      return fail(fmt::format("{}. Nothing was imported and the file was left as it is.", read.error().message()));
    }
    user_shortcuts.push_back(std::move(*read));
  }

  AppIdSet imported_ids;
  imported_ids.reserve(collected.records.size());
  for (const ShortcutRecord& record : collected.records) imported_ids.insert(record.app_id);

  std::optional<CollectionsPlace> place;
  if (settings.steam.create_collections && !keep_own) place = collections_place(settings.steam);

  SyncResult result;
  for (std::size_t i = 0; i < users.size(); ++i) {
    const SteamUser& user = users[i];
    UserShortcuts& current = user_shortcuts[i];
    const auto started = std::chrono::steady_clock::now();
    fmt::print("Found {} shortcuts for user: {}\n", current.shortcuts.size(), user.user_id);

    const std::vector<ShortcutRecord> merged =
        merge_user_shortcuts(std::move(current.shortcuts), collected, imported_ids, keep_own);
    if (auto written = write_shortcuts_file(merged, current.path); !written) {
      fmt::print(stderr, "Failed to save shortcuts for user {}: {}\n", user.user_id, written.error());
      send_progress(progress, progress::Error{written.error()});
      result.failed_users.push_back({user, written.error()});
    }

    if (place) {
      fmt::print("Writing {} collections \n", collected.collections.size());
      if (!write_collections(*place, user.user_id, collected.collections)) {
        fmt::print(stderr, "Could not write collections, make sure steam is shut down\n");
      }
    }

    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now() - started);
    fmt::print("Finished synchronizing games in: {}\n",
               format_run_duration(static_cast<std::uint64_t>(elapsed.count())));
  }
  result.users = std::move(users);
  return result;
}

}  // namespace kelpo
