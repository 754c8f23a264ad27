// The Steam games installed on this machine, for the Images page, which can
// show and choose artwork for them as well as for shortcuts.
//
// The libraries come from steamapps/libraryfolders.vdf in the Steam folder,
// the games from the app manifests (*.acf) in each library's steamapps
// folder. Both are read as KeyValues text by structure, so a file indented
// or ordered differently by another Steam version still reads. Stateless;
// safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "settings/settings.h"

namespace kelpo {

struct SteamGame {
  std::string name;  // as the manifest names it, escapes undone
  std::uint32_t app_id = 0;
  bool operator==(const SteamGame&) const = default;
};

// Every installed game, sorted by name byte by byte ("Alpha", "Zelda",
// "apple"); games of equal name keep library order. Never fails and prints
// nothing: a Steam folder that cannot be resolved, an unreadable or
// malformed library file, a library that cannot be listed and a manifest
// without a usable "appid" and "name" all just give fewer games.
//
// Library list: without libraryfolders.vdf, the Steam folder's own steamapps
// folder; otherwise each library the file lists (a block with a "path", or
// the older "<number>" "<path>" form) joined with "steamapps", each folder
// once. A library file that is not UTF-8 or not KeyValues text lists no
// library.
std::vector<SteamGame> find_installed_steam_games(const SteamSettings& settings);

}  // namespace kelpo
