// Where Steam keeps what Kelpo changes: the Steam folder, the users under its
// userdata folder, each user's shortcuts.vdf and artwork (grid) folder.
//
// Every call looks at the file system when it is made; nothing is cached.
// The functions keep no state and take no locks, so the window and background
// tasks may call them at the same time from different threads.
//
// Paths are std::filesystem::path values joined with the path operator, so the
// same code finds <Steam>\userdata\<id>\config\shortcuts.vdf on Windows and
// <Steam>/userdata/<id>/config/shortcuts.vdf in a fixture folder on Linux.
// Where a path is shown or stored as text it is path_text() of that path.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error_lines.h"
#include "core/report.h"
#include "os/read_file.h"
#include "settings/settings.h"
#include "shortcuts_vdf/shortcut.h"
#include "shortcuts_vdf/shortcuts_file.h"

namespace kelpo {

// One user folder of Steam's userdata folder. Plain value; copy freely.
struct SteamUser {
  // <userdata>/<user_id>.
  std::filesystem::path user_folder;
  // The folder's name: Steam's account number, though any name is accepted.
  std::string user_id;
  // <user_folder>/config/shortcuts.vdf, present exactly when something
  // existed there when the user was found.
  std::optional<std::filesystem::path> shortcuts_file;

  bool operator==(const SteamUser&) const = default;
};

// One user's shortcuts as read.
struct UserShortcuts {
  // Where the file was read from, or where a new one is to be written.
  std::filesystem::path path;
  // The shortcuts in file order; empty for a new file.
  std::vector<ShortcutRecord> shortcuts;
};

// The folder "Steam" in the folder that PROGRAMFILES(X86) names. Fails with
// "environment variable not found" when that variable is unset or not valid
// Unicode.
Result<std::filesystem::path> default_steam_location();

// The settings' `location` when it is set (used as given, not trimmed), else
// default_steam_location() and its error.
Result<std::filesystem::path> steam_folder_path(const SteamSettings& settings);

// The users of the Steam folder's userdata folder, in the order the folder
// listing gives them (not sorted). Taken are the real sub-folders (neither
// files nor symbolic links or junctions) except the one named exactly "0",
// which Steam keeps for no account. A folder whose name is not valid Unicode
// is skipped with one line on standard error: its name could not be shown,
// stored in a setting or compared with a backup's name. An entry that cannot
// be inspected is skipped silently.
//
// Fails with the error of steam_folder_path, with
// "Steam folder not found at: {}" / "Steam user data folder not found at: {}"
// (the path in quoted form, backslashes and quotes escaped) when nothing
// exists there, or with the system's error when userdata cannot be listed.
// An empty list is a success. A folder whose name is not valid Unicode is
// skipped with a line on standard error, through `errors` (see
// print_error_line).
Result<std::vector<SteamUser>> find_steam_users(const SteamSettings& settings, ErrorLines* errors = nullptr);

// The user's shortcuts. Without a shortcuts file it prints
// "Did not find a shortcut file for user {}, creating a new" with the user's
// folder, creates <user_folder>/config (with missing parents) and returns
// <user_folder>/config/shortcuts.vdf with no shortcuts; the file itself comes
// into being when the synchronisation writes it.
//
// Fails with "Could not read {}: {}" (the file's path and the system's or the
// parser's error text) when the file cannot be read or parsed, or with the
// system's error when the config folder cannot be created.
Result<UserShortcuts> read_user_shortcuts(const SteamUser& user);

// The parsing half of read_user_shortcuts, for the bytes of `file` that the
// caller read already. Fails with "Could not read {}: {}" (the file's path and
// the parser's error text).
Result<UserShortcuts> parse_user_shortcuts(const std::filesystem::path& file, std::string_view bytes);

// The pieces of read_user_shortcuts, for a caller that keeps a file's bytes
// and works on its shortcuts as views into them (the import: every shortcut
// it leaves alone is written back from the bytes it was read from).
//
// new_shortcuts_file: for a user without a file, prints the line above,
// creates the config folder and gives the path; fails as above.
// read_shortcuts_bytes: the whole file, or "Could not read {}: {}".
// parse_user_shortcut_views: the views, or "Could not read {}: {}" with the
// parser's error text; they borrow `bytes`.
Result<std::filesystem::path> new_shortcuts_file(const SteamUser& user);
Result<os::LargeBytes> read_shortcuts_bytes(const std::filesystem::path& file);
Result<ShortcutViews> parse_user_shortcut_views(const std::filesystem::path& file, std::string_view bytes);

// The file stems (names without their last extension; ".hidden" stays whole)
// of every entry of <user_folder>/config/grid, in listing order, each as text
// with anything not Unicode replaced by U+FFFD. A missing grid folder is
// created first (with its parents), giving an empty list. Fails with the
// system's error when the folder cannot be created or listed.
Result<std::vector<std::string>> list_grid_files(const std::filesystem::path& user_folder);

}  // namespace kelpo
