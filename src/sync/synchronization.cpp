#include "sync/synchronization.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/runtime.h"
#include "core/text.h"
#include "shortcuts_vdf/shortcuts_file.h"
#include "steam/collections.h"
#include "sync/left_out.h"

namespace kelpo {
namespace {

using AppIdSet = std::unordered_set<std::uint32_t>;

// Users' files written at once: enough to keep the disk busy.
constexpr std::size_t kParallelWrites = 4;

// Ignores a send that finds no receiver: the window may have moved on to a
// newer channel, and the run goes on regardless.
void send_progress(ImportProgressSender* progress, ImportProgress value) {
  if (progress != nullptr) (void)progress->send(std::move(value));
}

// Steam keeps a field it added to a shortcut (a sort name the user set, a
// Flatpak id) only as long as the shortcut keeps it; an imported shortcut
// takes the existing one's fields, plus its own fields of other names.
void carry_extra_fields(ShortcutView& imported, const ShortcutView& existing) {
  if (existing.extra_fields.empty()) return;
  ExtraFieldViews merged = existing.extra_fields;
  for (const ExtraFieldView& own : imported.extra_fields) {
    const bool present = std::any_of(existing.extra_fields.begin(), existing.extra_fields.end(),
                                     [&](const ExtraFieldView& field) { return field.name == own.name; });
    if (!present) merged.push_back(own);
  }
  imported.extra_fields = std::move(merged);
}

void carry_play_data(ShortcutView& imported, const ShortcutView& existing) {
  imported.open_vr = existing.open_vr;
  imported.last_play_time = existing.last_play_time;
  imported.is_hidden = existing.is_hidden;
  imported.allow_desktop_config = existing.allow_desktop_config;
  imported.allow_overlay = existing.allow_overlay;
  carry_extra_fields(imported, existing);
}

// App id -> index of Kelpo's existing shortcut with the newest
// last_play_time; the first in file order among equal times. A shortcut the
// user made never gives its play data away: it stays as it is.
std::unordered_map<std::uint32_t, std::size_t> play_data_table(std::span<const ShortcutView> existing) {
  std::unordered_map<std::uint32_t, std::size_t> table;
  table.reserve(existing.size());
  for (std::size_t i = 0; i < existing.size(); ++i) {
    if (!is_own_shortcut(existing[i])) continue;
    auto [entry, inserted] = table.try_emplace(existing[i].app_id, i);
    if (!inserted && existing[i].last_play_time > existing[entry->second].last_play_time) entry->second = i;
  }
  return table;
}

struct CollectedImport {
  std::vector<ShortcutRecord> records;                      // marked and renamed
  AppIdSet imported_ids;                                    // app ids of `records`
  std::unordered_map<std::uint32_t, std::uint32_t> renamed;  // new app id -> old app id
  AppIdSet renamed_from;                                     // every old app id of a renamed record
  // The left-out app ids, together with both app ids (before and after
  // renaming) of every left-out game, so that an earlier shortcut of a
  // renamed game is known whichever id it carries.
  AppIdSet left_out;
  std::vector<NewCollection> collections;
  // What to remember of this scan: each platform's app ids after renaming.
  LastScan scanned;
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
    std::vector<std::uint32_t>& scanned = collected.scanned[platform.name];
    for (const ShortcutRecord& record : platform.shortcuts) {
      const GameAppIds ids = game_app_ids(record, renames);
      collection.app_ids.push_back(ids.renamed.value_or(ids.original));
      scanned.push_back(ids.renamed.value_or(ids.original));
      // The Import Games page ticks a game by the same rule (left_out.h).
      if (ids.any_of([&](std::uint32_t id) { return left_out.contains(id); })) {
        collected.left_out.insert(ids.original);
        if (ids.renamed) collected.left_out.insert(*ids.renamed);
        continue;
      }
      collected.records.push_back(record);
    }
    std::sort(scanned.begin(), scanned.end());
    scanned.erase(std::unique(scanned.begin(), scanned.end()), scanned.end());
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
  collected.imported_ids.reserve(collected.records.size());
  for (const ShortcutRecord& record : collected.records) collected.imported_ids.insert(record.app_id);
}

// Which of Kelpo's earlier shortcuts a run keeps because a scan failed.
struct KeepRule {
  // The failed platforms in the caller's order, each with the app ids the
  // record gives it (empty when it has no entry).
  std::vector<std::pair<std::string, AppIdSet>> failed;
  // Every app id of the record, whatever its platform.
  AppIdSet recorded;
};

KeepRule keep_rule(std::span<const std::string> failed_platforms, const LastScan& last_scan) {
  KeepRule rule;
  for (const std::string& name : failed_platforms) {
    const auto entry = last_scan.find(name);
    rule.failed.emplace_back(name, entry == last_scan.end()
                                       ? AppIdSet{}
                                       : AppIdSet(entry->second.begin(), entry->second.end()));
  }
  for (const auto& [name, ids] : last_scan) rule.recorded.insert(ids.begin(), ids.end());
  return rule;
}

// Why one of Kelpo's earlier shortcuts that no imported record replaces stays:
// the index of the failed platform whose record names it, or
// `rule.failed.size()` for a shortcut that no platform's record names while a
// scan failed (written before the record existed). Nullopt: it goes.
std::optional<std::size_t> keep_reason(const ShortcutView& record, const CollectedImport& collected,
                                       const KeepRule& rule) {
  if (rule.failed.empty()) return std::nullopt;
  if (collected.renamed_from.contains(record.app_id) || collected.left_out.contains(record.app_id)) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < rule.failed.size(); ++i) {
    if (rule.failed[i].second.contains(record.app_id)) return i;
  }
  // Named by a platform that scanned fine (or is no longer scanned): stale.
  if (rule.recorded.contains(record.app_id)) return std::nullopt;
  return rule.failed.size();
}

struct UserMerge {
  std::size_t existing_count = 0;
  ShortcutViews shortcuts;
};

// The user's new list: every shortcut the user made stays as it is, in file
// order, with Kelpo's earlier shortcuts that a failed scan keeps; then the
// imported ones with the play data of Kelpo's shortcuts they replace. A game
// that the user has a shortcut of their own for is not imported for them.
// `kept` (one set per failed platform, then one for unknown platforms)
// collects the app ids kept for a failed scan. The list is of views: into
// the user's file for what stays, into `imported` for the rest.
UserMerge merge_user_shortcuts(ShortcutViews existing, std::span<const ShortcutRecord> imported,
                               const CollectedImport& collected, const KeepRule& rule,
                               std::vector<AppIdSet>& kept) {
  UserMerge merge{existing.size(), {}};
  AppIdSet hand_made;
  for (const ShortcutView& shortcut : existing) {
    if (!is_own_shortcut(shortcut)) hand_made.insert(shortcut.app_id);
  }

  ShortcutViews added;
  added.reserve(imported.size());
  const auto table = play_data_table(existing);
  for (const ShortcutRecord& record : imported) {
    if (hand_made.contains(record.app_id)) continue;
    ShortcutView& shortcut = added.emplace_back(as_shortcut_view(record));
    auto source = table.find(shortcut.app_id);
    if (source == table.end()) {
      const auto old_id = collected.renamed.find(shortcut.app_id);
      if (old_id != collected.renamed.end()) source = table.find(old_id->second);
    }
    if (source != table.end()) carry_play_data(shortcut, existing[source->second]);
  }

  std::erase_if(existing, [&](const ShortcutView& shortcut) {
    if (!is_own_shortcut(shortcut)) return false;
    // Replaced by an imported shortcut (or, for a game the user also has a
    // shortcut of their own for, by that one).
    if (collected.imported_ids.contains(shortcut.app_id)) return true;
    const std::optional<std::size_t> reason = keep_reason(shortcut, collected, rule);
    if (!reason) return true;
    kept[*reason].insert(shortcut.app_id);
    return false;
  });
  existing.reserve(existing.size() + added.size());
  for (ShortcutView& shortcut : added) existing.push_back(std::move(shortcut));
  merge.shortcuts = std::move(existing);
  return merge;
}

// One line per failed platform whose earlier shortcuts stay, and one for
// the kept shortcuts that no platform's record names.
void print_kept(const KeepRule& rule, const std::vector<AppIdSet>& kept) {
  for (std::size_t i = 0; i < rule.failed.size(); ++i) {
    if (kept[i].empty()) continue;
    fmt::print("Could not scan {}: keeping its {} shortcuts from the last import\n", rule.failed[i].first,
               kept[i].size());
  }
  if (!kept.back().empty()) {
    fmt::print("Keeping {} shortcuts of earlier imports from unknown platforms until every platform scans\n",
               kept.back().size());
  }
}

// A user's file as views, from the bytes the caller read or from the disk
// (the bytes then kept in `storage`); a user without one gets the path of a
// new file and no shortcuts.
Result<SyncedFile> read_user_file(const UserFileView& file, SyncStorage& storage) {
  const SteamUser& user = file.user;
  if (!user.shortcuts_file) {
    auto path = new_shortcuts_file(user);
    if (!path) return std::unexpected(std::move(path.error()));
    return SyncedFile{std::move(*path), {}, false};
  }
  std::string_view bytes;
  if (file.bytes) {
    bytes = *file.bytes;
  } else {
    auto read = read_shortcuts_bytes(*user.shortcuts_file);
    if (!read) return std::unexpected(std::move(read.error()));
    bytes = storage.files.emplace_back(std::move(*read));
  }
  Result<ShortcutViews> views =
      file.parsed != nullptr ? std::move(*file.parsed) : parse_user_shortcut_views(*user.shortcuts_file, bytes);
  if (!views) return std::unexpected(std::move(views.error()));
  return SyncedFile{*user.shortcuts_file, std::move(*views), false};
}

// save_shortcuts_file, for a worker that must not throw.
std::expected<void, std::string> save_user_file(const SyncedFile& file) {
  try {
    return save_shortcuts_file(file.shortcuts, file.path);
  } catch (const std::exception& error) {
    return std::unexpected(fmt::format("Failed to write shortcuts to {}: {}", path_text(file.path), error.what()));
  }
}

// The record for the next run: this run's platforms as scanned, the failed
// ones as they were.
LastScan next_last_scan(const CollectedImport& collected, std::span<const std::string> failed_platforms,
                        const LastScan& last_scan) {
  LastScan next = collected.scanned;
  for (const std::string& name : failed_platforms) {
    const auto entry = last_scan.find(name);
    if (entry != last_scan.end()) next.insert_or_assign(name, entry->second);
  }
  return next;
}

}  // namespace

namespace {

template <typename Shortcut>
bool carries_own_marker(const Shortcut& shortcut) {
  for (const auto& tag : shortcut.tags) {
    if (tag == kOwnShortcutMarker) return true;
  }
  return std::string_view(shortcut.devkit_game_id).starts_with(kOwnShortcutMarker);
}

}  // namespace

bool is_own_shortcut(const ShortcutRecord& shortcut) { return carries_own_marker(shortcut); }
bool is_own_shortcut(const ShortcutView& shortcut) { return carries_own_marker(shortcut); }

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
                                         ImportProgressSender* progress, const RenameMap& renames,
                                         const LastScan& last_scan) {
  auto found = find_steam_users(settings.steam);
  if (!found) return std::unexpected(std::move(found).error());
  std::vector<UserFileView> files;
  files.reserve(found->size());
  for (SteamUser& user : *found) files.push_back(UserFileView{std::move(user), std::nullopt});
  return synchronize_user_files(settings, platforms, failed_platforms, files, skipped_users, progress, renames,
                                last_scan);
}

Result<SyncResult> synchronize_user_files(const Settings& settings, std::span<const PlatformShortcuts> platforms,
                                          std::span<const std::string> failed_platforms,
                                          std::span<const UserFileView> files,
                                          std::span<const std::string> skipped_users,
                                          ImportProgressSender* progress, const RenameMap& renames,
                                          const LastScan& last_scan, ErrorLines* errors) {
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

  auto storage = std::make_shared<SyncStorage>();
  storage->imported = std::move(collected.records);

  // Every file is read before any is written, so a file that cannot be read
  // stops the run with all files as they were.
  std::vector<SyncedFile> files_read;
  files_read.reserve(users.size());
  for (const UserFileView* file : kept_files) {
    auto read = read_user_file(*file, *storage);
    if (!read) {
      return fail(fmt::format("{}. Nothing was imported and the file was left as it is.", read.error().message()));
    }
    files_read.push_back(std::move(*read));
  }

  const KeepRule rule = keep_rule(failed_platforms, last_scan);
  std::vector<AppIdSet> kept(rule.failed.size() + 1);
  std::vector<std::size_t> existing_counts;
  existing_counts.reserve(users.size());
  for (SyncedFile& file : files_read) {
    UserMerge merge = merge_user_shortcuts(std::move(file.shortcuts), storage->imported, collected, rule, kept);
    existing_counts.push_back(merge.existing_count);
    file.shortcuts = std::move(merge.shortcuts);
  }
  print_kept(rule, kept);

  std::optional<CollectionsPlace> place;
  if (settings.steam.create_collections) place = collections_place(settings.steam);

  // Each file waits on the disk to make it durable, so the users' files are
  // written at once; their lines follow in the users' order.
  std::vector<std::expected<void, std::string>> saved(users.size());
  std::vector<std::chrono::nanoseconds> save_time(users.size());
  for_each_bounded(users.size(), kParallelWrites, [&](std::size_t i) {
    const auto started = std::chrono::steady_clock::now();
    saved[i] = save_user_file(files_read[i]);
    save_time[i] = std::chrono::steady_clock::now() - started;
  });

  SyncResult result;
  for (std::size_t i = 0; i < users.size(); ++i) {
    const SteamUser& user = users[i];
    SyncedFile& file = files_read[i];
    const auto started = std::chrono::steady_clock::now();
    fmt::print("Found {} shortcuts for user: {}\n", existing_counts[i], user.user_id);

    file.written = saved[i].has_value();
    if (file.written) {
      fmt::print("Saved {} shortcuts\n", file.shortcuts.size());
    } else {
      print_error_line(errors, fmt::format("Failed to save shortcuts for user {}: {}", user.user_id, saved[i].error()));
      send_progress(progress, progress::Error{saved[i].error()});
      result.failed_users.push_back({user, saved[i].error()});
    }

    if (place) {
      fmt::print("Writing {} collections \n", collected.collections.size());
      // A failed platform's collection stays as it is, like its shortcuts.
      if (!write_collections(*place, user.user_id, collected.collections, failed_platforms)) {
        print_error_line(errors, "Could not write collections, make sure steam is shut down");
      }
    }

    const auto elapsed = save_time[i] + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                            std::chrono::steady_clock::now() - started);
    fmt::print("Finished synchronizing games in: {}\n",
               format_run_duration(static_cast<std::uint64_t>(elapsed.count())));
  }
  result.files = std::move(files_read);
  result.storage = std::move(storage);
  result.users = std::move(users);
  result.last_scan = next_last_scan(collected, failed_platforms, last_scan);
  return result;
}

}  // namespace kelpo
