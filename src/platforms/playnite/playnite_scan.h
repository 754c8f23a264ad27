// The Playnite scan: the games of a Playnite library, each made into a
// shortcut that starts Playnite with the game's id.
//
// Reads games.db whole and holds no handle afterwards. Runs on a scan worker;
// shares nothing.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/report.h"
#include "platforms/platform_settings.h"
#include "shortcuts_vdf/shortcut.h"

namespace kelpo {

struct PlayniteGame {
  std::string name;
  std::string id;
  std::filesystem::path launcher_path;  // Playnite.DesktopApp.exe, the same for every game

  bool operator==(const PlayniteGame&) const = default;

  // The shortcut: exe the launcher path's text (unquoted), start folder its
  // folder (empty when it has none), launch options
  // "--hidesplashscreen --start {id}", app name the name; no icon, no tags.
  ShortcutRecord to_shortcut() &&;
};

struct PlayniteLocation {
  std::filesystem::path launcher;  // Playnite.DesktopApp.exe
  std::filesystem::path database;  // games.db
};

// Where Playnite and its library are. Portable: `portable_launcher_path`
// (not checked) and "library\games.db" beside it; an empty path fails with a
// message asking for it. Installed: "Playnite\Playnite.DesktopApp.exe" under
// LOCALAPPDATA (failing with "Did not find Playnite installation" when it is
// missing) and "Playnite\library\games.db" under APPDATA; an unset variable
// fails with "environment variable not found".
Result<PlayniteLocation> find_playnite(const PlayniteSettings& settings);

// The report of a failed read of games.db: Windows' sharing violation
// (error 32, a running Playnite holds the file) asks the user to close
// Playnite; anything else is "Could not get Playnite games: {error}".
Report playnite_read_failure(const std::error_code& error);

// The whole scan: the games of the library in file order, only those marked
// installed when `installed_only` is set.
Result<std::vector<PlayniteGame>> scan_playnite_games(const PlayniteSettings& settings);

}  // namespace kelpo
