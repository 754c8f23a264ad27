// The synchronisation run: merges the shortcuts that the platform scans
// produced into the shortcuts.vdf of every Steam user.
//
// It leaves out the games the user excluded, marks every imported shortcut
// as Kelpo's own, applies the user's renames, carries Steam's play data over
// from Kelpo's shortcuts a file already holds, replaces those shortcuts,
// writes each file, and writes one Steam collection per platform when the
// settings ask for it. Shortcuts the user made by hand stay exactly as they
// are, in their place and order: a game the user already has a shortcut of
// their own for (same app id) is not imported for that user.
//
// The import task calls it on its own thread after backing up every user's
// file; it is synchronous, keeps no state between calls and takes no locks.
// It writes up to four users' files at once, each on a thread of its own
// that ends before it returns, and prints their lines in the users' order.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error_lines.h"
#include "core/import_progress.h"
#include "core/report.h"
#include "os/read_file.h"
#include "settings/last_scan.h"
#include "settings/renames.h"
#include "settings/settings.h"
#include "shortcuts_vdf/shortcut.h"
#include "shortcuts_vdf/shortcuts_file.h"
#include "steam/utils.h"

namespace kelpo {

// The marker Kelpo stores in the shortcuts it writes (in devkit_game_id; a
// "kelpo" tag counts too).
inline constexpr std::string_view kOwnShortcutMarker = "kelpo";

// One platform's scan as handed to the run: the platform's display name (which
// also names its collection) and its shortcuts, app ids as the platform made
// them.
struct PlatformShortcuts {
  std::string name;
  std::vector<ShortcutRecord> shortcuts;
};

// A user whose shortcuts file could not be written, with the write's error
// text. That user's file was left as it was.
struct UserWriteFailure {
  SteamUser user;
  std::string error;
};

// What the views of a run's result borrow, besides the bytes a caller handed
// in: the files the run read itself, the records it imported, and texts that
// later steps give its shortcuts (a deque never moves what it holds). Held
// behind a pointer, so moving a result leaves every view valid.
struct SyncStorage {
  std::deque<os::LargeBytes> files;
  std::vector<ShortcutRecord> imported;
  std::deque<std::string> texts;
};

// One user's shortcuts as the run left them: the list it wrote (or, when the
// write failed, meant to write) and where.
struct SyncedFile {
  std::filesystem::path path;
  ShortcutViews shortcuts;
  bool written = false;
};

struct SyncResult {
  // Every user processed, in the order they were found.
  std::vector<SteamUser> users;
  // One per user, in the same order, for the steps that follow the run (the
  // icon repair) to work on without reading the files again. The shortcuts a
  // user made, and Kelpo's that stay, are views into the file's bytes; the
  // imported ones are views into `storage`.
  std::vector<SyncedFile> files;
  std::shared_ptr<SyncStorage> storage;
  // Users whose file could not be written; the others were written.
  std::vector<UserWriteFailure> failed_users;
  // The record of the last scans to keep for the next run: each platform of
  // this run with its app ids after renaming (left-out games included), each
  // failed platform with its entry of the given record. Worth keeping only
  // when every user was written, since a user left as they were still holds
  // shortcuts the older record explains.
  LastScan last_scan;

  // Success when every user's file was written; otherwise a report to end the
  // import with: "Failed to save shortcuts for user {}: {}" for one user,
  // "Failed to save shortcuts for users {}: {}" (ids joined by ", ", the first
  // error) for several.
  Status status() const;
};

// True when one of the tags is exactly "kelpo" or devkit_game_id begins with
// "kelpo" (case-sensitive). Used by the run, the Disconnect page and the
// artwork download. Never fails.
bool is_own_shortcut(const ShortcutRecord& shortcut);
bool is_own_shortcut(const ShortcutView& shortcut);

// Runs one synchronisation.
//
// `platforms`: the platforms whose scan succeeded, in the import's order.
// `failed_platforms`: the names of the platforms whose scan failed. Kelpo's
//   earlier shortcuts whose app id `last_scan` gives one of them are kept
//   with their play data, unless an imported record replaces them (same app
//   id, or the old app id of a renamed one) or their game is now left out,
//   so a scan that failed once never wipes a platform's shortcuts. Kelpo's
//   shortcuts that `last_scan` gives no platform (written before there was a
//   record) are kept on the same terms while any scan failed. Every other
//   earlier shortcut of Kelpo's goes. Standard output gets
//   "Could not scan {}: keeping its {} shortcuts from the last import" for
//   each failed platform with shortcuts kept (the number of distinct app ids
//   over all users), and one line for the kept shortcuts of no known
//   platform. The collection of a failed platform is left as it is.
// `skipped_users`: ids of users whose file must stay exactly as it is (the
//   import could not back it up); they are neither read nor written, get no
//   collections, and are not in the result's `users`.
// `progress`: the import's sender, or nullptr; it gets FoundGames with the
//   number of shortcuts to import and Error with the text of a failed write.
//   A send that finds no receiver is ignored.
// `renames`: app id as the platform made it -> new name.
// `last_scan`: the record of the last scans (empty when there is none).
//
// A game is left out when its app id before or after renaming is in
// `blacklisted_games`. Play data (open_vr, last_play_time, is_hidden,
// allow_desktop_config, allow_overlay, and fields Steam added such as a sort
// name) comes from Kelpo's existing shortcut with the same app id and the
// newest last_play_time, else, for a renamed game, from the one with its old
// app id. Every shortcut that stays is the very record that was read. Collections list each platform's games under their app ids after
// renaming, left-out games included.
//
// Fails, before anything is written, when the Steam users cannot be found
// (that report) or when any user's file cannot be read:
// "{}. Nothing was imported and the file was left as it is.". A failed write
// of one user's file is printed on standard error and the other users are
// still written; it is returned in `failed_users`, not as a failure.
Result<SyncResult> synchronize_shortcuts(const Settings& settings,
                                         std::span<const PlatformShortcuts> platforms,
                                         std::span<const std::string> failed_platforms,
                                         std::span<const std::string> skipped_users,
                                         ImportProgressSender* progress, const RenameMap& renames,
                                         const LastScan& last_scan = {});

// One Steam user, with the bytes of their shortcuts file when the caller has
// read them already (the import reads each file once, for its backup and for
// this run). Without bytes the run reads the file itself. Borrowed: the bytes
// must outlive the result, whose views point into them.
struct UserFileView {
  SteamUser user;
  std::optional<std::string_view> bytes;  // only for a user with a shortcuts_file
  // The parse of `bytes` when the caller made it already (the import parses
  // while the scans run): the views, taken over by the run, or the parse's
  // error, which fails the run as a parse of its own would.
  Result<ShortcutViews>* parsed = nullptr;
};

// synchronize_shortcuts on users found (and files read) by the caller, in
// that order; fails only when a file does not read or parse.
Result<SyncResult> synchronize_user_files(const Settings& settings, std::span<const PlatformShortcuts> platforms,
                                          std::span<const std::string> failed_platforms,
                                          std::span<const UserFileView> files,
                                          std::span<const std::string> skipped_users,
                                          ImportProgressSender* progress, const RenameMap& renames,
                                          const LastScan& last_scan = {}, ErrorLines* errors = nullptr);

// A duration as the run prints it: the largest unit of s, ms, µs and ns that
// keeps a whole part, with every significant decimal ("1.2345s", "850.1ms").
std::string format_run_duration(std::uint64_t nanoseconds);

}  // namespace kelpo
