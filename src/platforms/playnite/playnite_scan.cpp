/*
 * Locates Playnite's launcher and games.db, either from the portable path in the settings or from
 * LOCALAPPDATA and APPDATA. It reads the whole database file, picks the games out with
 * parse_playnite_database, and builds for each game a shortcut that starts the launcher with that
 * game's id. A failed read becomes a user-facing report, and a sharing violation gets its own
 * message.
 */
#include "platforms/playnite/playnite_scan.h"

#include <fmt/format.h>

#include "core/text.h"
#include "os/environment.h"
#include "os/file_status.h"
#include "os/read_file.h"
#include "platforms/playnite/playnite_database.h"

namespace kelpo {

namespace {

namespace fs = std::filesystem;

// ERROR_SHARING_VIOLATION. No file read on POSIX reports 32 (EPIPE belongs to
// pipes and sockets), so the mapping holds on every system.
constexpr int kSharingViolation = 32;

}  // namespace

// For example, the id "abc" gives the launch options "--hidesplashscreen --start abc", and the
// start folder is the launcher's folder.
ShortcutRecord PlayniteGame::to_shortcut() && {
  const std::string exe = path_text(launcher_path);
  const std::string start_dir = path_text(launcher_path.parent_path());
  const std::string launch = fmt::format("--hidesplashscreen --start {}", id);
  return to_shortcut_record(make_shortcut("0", name, exe, start_dir, "", "", launch));
}

Result<PlayniteLocation> find_playnite(const PlayniteSettings& settings) {
  // In portable mode the database sits beside the launcher: D:/P/Playnite.DesktopApp.exe gives
  // D:/P/library/games.db.
  if (settings.use_portalbe_version) {
    if (settings.portable_launcher_path.empty()) {
      return fail(
          "The path to the portable Playnite.DesktopApp.exe is empty: set it in the Playnite "
          "settings");
    }
    const fs::path launcher = path_from_text(settings.portable_launcher_path);
    return PlayniteLocation{launcher, launcher.parent_path() / "library" / "games.db"};
  }
  // An installed copy keeps its launcher under LOCALAPPDATA and its library under APPDATA; only
  // the launcher must exist before the database is tried.
  const std::optional<std::string> local_app_data = os::env_var("LOCALAPPDATA");
  if (!local_app_data) return fail("environment variable not found");
  const fs::path launcher = path_from_text(*local_app_data) / "Playnite" / "Playnite.DesktopApp.exe";
  if (!os::path_exists(launcher)) return fail("Did not find Playnite installation");
  const std::optional<std::string> app_data = os::env_var("APPDATA");
  if (!app_data) return fail("environment variable not found");
  return PlayniteLocation{launcher, path_from_text(*app_data) / "Playnite" / "library" / "games.db"};
}

Report playnite_read_failure(const std::error_code& error) {
  // Only code 32 of the system category gets the message about Playnite running; every other error
  // keeps its OS text.
  if (error.category() == std::system_category() && error.value() == kSharingViolation) {
    return Report(
        "It looks like Playnite is running and preventing Kelpo from reading its database, please "
        "ensure that Playnite closed.");
  }
  return Report(fmt::format("Could not get Playnite games: {}", os_error_text(error)));
}

Result<std::vector<PlayniteGame>> scan_playnite_games(const PlayniteSettings& settings) {
  auto location = find_playnite(settings);
  if (!location) return std::unexpected(std::move(location.error()));
  const auto bytes = os::read_file(location->database);
  if (!bytes) return std::unexpected(playnite_read_failure(bytes.error()));

  std::vector<PlayniteGame> games;
  for (PlayniteDbGame& game : parse_playnite_database(*bytes)) {
    // With installed_only set, games whose IsInstalled byte is not 1 are dropped.
    if (settings.installed_only && !game.installed) continue;
    // Every game shares the same launcher path, which is copied into each entry.
    games.push_back(PlayniteGame{std::move(game.name), std::move(game.id), location->launcher});
  }
  return games;
}

}  // namespace kelpo
