#include "sync/disconnect.h"

#include <fmt/format.h>

#include <algorithm>

#include "shortcuts_vdf/shortcuts_file.h"
#include "steam/utils.h"
#include "sync/synchronization.h"

namespace kelpo {

std::expected<void, std::string> disconnect_shortcut(const Settings& settings, std::uint32_t app_id,
                                                     const BeforeRewrite& before_rewrite) {
  auto users = find_steam_users(settings.steam);
  if (!users) {
    return std::unexpected(fmt::format("Getting shortcut paths failed: {}", users.error().message()));
  }
  for (const SteamUser& user : *users) {
    auto read = read_user_shortcuts(user);
    if (!read) continue;
    bool matched = false;
    for (ShortcutRecord& shortcut : read->shortcuts) {
      // A shortcut the user made has nothing to take away, and its
      // devkit_game_id is theirs.
      if (shortcut.app_id != app_id || !is_own_shortcut(shortcut)) continue;
      matched = true;
      shortcut.devkit_game_id.clear();
      std::erase(shortcut.tags, std::string(kOwnShortcutMarker));
    }
    // Steam rewrites the file itself while it runs; a file that holds no such
    // shortcut is better left alone.
    if (!matched) continue;
    if (before_rewrite) {
      if (auto kept = before_rewrite(user); !kept) return kept;
    }
    if (auto written = write_shortcuts_file(read->shortcuts, read->path); !written) {
      return std::unexpected(written.error());
    }
  }
  return {};
}

}  // namespace kelpo
