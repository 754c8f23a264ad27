#include "sync/icon_repair.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>

#include "core/text.h"
#include "os/file_status.h"
#include "shortcuts_vdf/shortcuts_file.h"
#include "steam/utils.h"

namespace kelpo {
namespace fs = std::filesystem;

namespace {

// Steam shows .ico best, so it wins over the pictures the artwork download
// may also have left there.
constexpr std::array<std::string_view, 4> kIconExtensions = {"ico", "png", "jpg", "webp"};

}  // namespace

Status fix_shortcut_icons(const Settings& settings, std::span<const std::string> skipped_users) {
  auto users = find_steam_users(settings.steam);
  if (!users) return fail(fmt::format("Could not find steam shortcuts; {}", users.error().message()));
  fix_user_shortcut_icons(settings, *users, skipped_users);
  return {};
}

void fix_user_shortcut_icons(const Settings& settings, std::span<const SteamUser> users,
                             std::span<const std::string> skipped_users) {
  for (const SteamUser& user : users) {
    if (std::find(skipped_users.begin(), skipped_users.end(), user.user_id) != skipped_users.end()) continue;
    auto read = read_user_shortcuts(user);
    if (!read) continue;
    const fs::path grid = user.user_folder / "config" / "grid";
    bool changed = false;
    for (ShortcutRecord& shortcut : read->shortcuts) {
      if (!shortcut.icon.empty() && os::path_exists(path_from_text(shortcut.icon))) continue;
      const std::string stem = settings.steam.optimize_for_big_picture
                                   ? fmt::format("{}_bigpicture", shortcut.app_id)
                                   : fmt::format("{}-icon", shortcut.app_id);
      for (std::string_view extension : kIconExtensions) {
        const fs::path candidate = grid / fmt::format("{}.{}", stem, extension);
        if (os::path_exists(candidate)) {
          shortcut.icon = path_text(candidate);
          changed = true;
          break;
        }
      }
    }
    if (!changed) continue;
    if (auto written = write_shortcuts_file(read->shortcuts, read->path); !written) {
      fmt::print(stderr, "Failed to save shortcut icons for user {}: {}\n", user.user_id, written.error());
    }
  }
}

}  // namespace kelpo
