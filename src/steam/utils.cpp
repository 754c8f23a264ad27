/*
 * Finds the Steam folder (the location setting, or PROGRAMFILES(X86)\Steam), lists the user
 * folders under userdata, and reads or prepares each user's shortcuts.vdf and grid folder.
 * find_steam_users builds the SteamUser records that read_user_shortcuts later uses. A user
 * without a shortcuts file gets a fresh config folder and an empty list; otherwise the bytes are
 * read and turned into records by parse_user_shortcuts. Failures come back as Result messages
 * naming the path; a user folder with an unusable name is only reported through ErrorLines and
 * skipped.
 */
#include "steam/utils.h"

#include <fmt/format.h>

#include <utility>

#include "core/text.h"
#include "os/environment.h"
#include "os/file_status.h"
#include "os/path_identity.h"
#include "os/read_file.h"
#include "shortcuts_vdf/shortcuts_file.h"

namespace kelpo {
namespace fs = std::filesystem;

namespace {

// A real folder by the listing's own attributes: links and junctions to
// folders are not user folders (Steam never makes them, and following one
// could write into a folder elsewhere on the disk).
bool is_plain_directory(const fs::directory_entry& entry) {
  std::error_code ec;
  // An error while checking for a link also rejects the entry, before is_directory is asked.
  if (os::is_link_entry(entry, ec) || ec) return false;
  return entry.is_directory(ec) && !ec;
}

}  // namespace

Result<fs::path> default_steam_location() {
  // Only this variable is consulted; whether the folder exists is checked later, by callers such
  // as find_steam_users.
  std::optional<std::string> program_files = os::env_var("PROGRAMFILES(X86)");
  if (!program_files) return fail("environment variable not found");
  return path_from_text(*program_files) / "Steam";
}

Result<fs::path> steam_folder_path(const SteamSettings& settings) {
  // A location that is set is used as given, even when empty, without falling back to the default.
  if (settings.location) return path_from_text(*settings.location);
  return default_steam_location();
}

Result<std::vector<SteamUser>> find_steam_users(const SteamSettings& settings, ErrorLines* errors) {
  auto steam_folder = steam_folder_path(settings);
  if (!steam_folder) return std::unexpected(std::move(steam_folder).error());

  if (!os::path_exists(*steam_folder)) {
    return fail(fmt::format("Steam folder not found at: {}", quote_path(*steam_folder)));
  }
  const fs::path userdata = *steam_folder / "userdata";
  if (!os::path_exists(userdata)) {
    return fail(fmt::format("Steam user data folder not found at: {}", quote_path(userdata)));
  }

  std::error_code ec;
  // Unlike the game listing, a userdata folder that cannot be opened fails the whole call.
  fs::directory_iterator it(userdata, ec);
  if (ec) {
    return fail(fmt::format("Could not list the Steam user data folder {}: {}", quote_path(userdata),
                            os_error_text(ec)));
  }
  std::vector<SteamUser> users;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // Leaves ec set, so the check after the loop discards the users found so far and fails.
    if (ec) break;
    const fs::directory_entry& entry = *it;
    // Files and links inside userdata are skipped without a message.
    if (!is_plain_directory(entry)) continue;
    const fs::path name = entry.path().filename();
    // Only this folder is left out; the other users are still listed.
    if (!has_unicode_form(name)) {
      print_error_line(errors, fmt::format("Skipping the Steam user folder {}: its name is not valid Unicode",
                                           quote_path(entry.path())));
      continue;
    }
    std::string user_id = path_text(name);
    if (user_id == "0") continue;  // Steam's folder for no account
    SteamUser user;
    user.user_folder = entry.path();
    user.user_id = std::move(user_id);
    fs::path shortcuts = user.user_folder / "config" / "shortcuts.vdf";
    // Left empty when absent, which makes read_user_shortcuts create the config folder; existence
    // is checked only now, so a file removed later fails when read.
    if (os::path_exists(shortcuts)) user.shortcuts_file = std::move(shortcuts);
    users.push_back(std::move(user));
  }
  if (ec) {
    return fail(fmt::format("Could not list the Steam user data folder {}: {}", quote_path(userdata),
                            os_error_text(ec)));
  }
  return users;
}

Result<fs::path> new_shortcuts_file(const SteamUser& user) {
  // Printed before anything is created. create_directories also succeeds when the folder already
  // exists, and shortcuts.vdf itself is not created: only its path is returned.
  fmt::print("Did not find a shortcut file for user {}, creating a new\n", path_text(user.user_folder));
  const fs::path config = user.user_folder / "config";
  std::error_code ec;
  fs::create_directories(config, ec);
  if (ec) {
    return fail(fmt::format("Could not create the folder {}: {}", quote_path(config), os_error_text(ec)));
  }
  return config / "shortcuts.vdf";
}

Result<os::LargeBytes> read_shortcuts_bytes(const fs::path& file) {
  auto bytes = os::read_large_file(file);
  if (!bytes) {
    return fail(fmt::format("Could not read {}: {}", path_text(file), os_error_text(bytes.error())));
  }
  return std::move(*bytes);
}

Result<ShortcutViews> parse_user_shortcut_views(const fs::path& file, std::string_view bytes) {
  auto views = parse_shortcuts_file(bytes);
  if (!views) return fail(fmt::format("Could not read {}: {}", path_text(file), views.error()));
  return std::move(*views);
}

Result<UserShortcuts> read_user_shortcuts(const SteamUser& user) {
  if (!user.shortcuts_file) {
    auto path = new_shortcuts_file(user);
    if (!path) return std::unexpected(std::move(path.error()));
    // A new user starts with an empty shortcut list under the path the file will get.
    return UserShortcuts{std::move(*path), {}};
  }
  auto bytes = read_shortcuts_bytes(*user.shortcuts_file);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  // The bytes are local to this call, so the records are built from them before it returns.
  return parse_user_shortcuts(*user.shortcuts_file, *bytes);
}

Result<UserShortcuts> parse_user_shortcuts(const fs::path& file, std::string_view bytes) {
  auto views = parse_user_shortcut_views(file, bytes);
  if (!views) return std::unexpected(std::move(views.error()));
  UserShortcuts result{file, {}};
  // One record per view, in file order.
  result.shortcuts.reserve(views->size());
  for (const ShortcutView& view : *views) result.shortcuts.push_back(to_shortcut_record(view));
  return result;
}

Result<std::vector<std::string>> list_grid_files(const fs::path& user_folder) {
  const fs::path grid = user_folder / "config" / "grid";
  std::error_code ec;
  // A missing grid folder is created, so a user without artwork gets an empty list instead of an
  // error.
  if (!os::path_exists(grid)) {
    fs::create_directories(grid, ec);
    if (ec) {
      return fail(fmt::format("Could not create the folder {}: {}", quote_path(grid), os_error_text(ec)));
    }
  }
  fs::directory_iterator it(grid, ec);
  if (ec) return fail(fmt::format("Could not list {}: {}", quote_path(grid), os_error_text(ec)));
  std::vector<std::string> stems;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    // Only the stem is kept: "123p.png" gives "123p", "a.b.png" gives "a.b", and subfolders are
    // listed too.
    stems.push_back(path_text(it->path().stem()));
  }
  // A failure partway through discards the stems already read.
  if (ec) return fail(fmt::format("Could not list {}: {}", quote_path(grid), os_error_text(ec)));
  return stems;
}

}  // namespace kelpo
