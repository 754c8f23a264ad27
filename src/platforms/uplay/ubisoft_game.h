// UbisoftGame: one game installed by Ubisoft Connect, and its shortcut.
//
// Ubisoft Connect starts its games itself: the shortcut runs the launcher
// program (upc.exe) with a "uplay://launch/{id}/{number}" address, so Steam's
// overlay and the launcher's own log-in and cloud saves keep working.
//
// Records are plain values; the conversion touches no file and may run on any
// thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "shortcuts_vdf/shortcut.h"

namespace kelpo {

struct UbisoftGame {
  // The "DisplayName" of the game's uninstall entry.
  std::string name;
  // The "DisplayIcon" of the game's uninstall entry; empty when it has none.
  std::string icon;
  // The game's install id: the name of its key under the launcher's "Installs".
  std::string id;
  // upc.exe in the launcher's install folder; the same for every game.
  std::filesystem::path launcher_path;
  // Written after the id in the launch address; the scan always leaves it 0.
  std::uint64_t launch_number = 0;

  // The shortcut that starts the game through the launcher: the quoted
  // launcher as executable, the launcher's folder (unquoted) as start folder,
  // the icon unchanged, the quoted launch address as launch options, no tags.
  // Never fails.
  ShortcutRecord to_shortcut() &&;

  bool operator==(const UbisoftGame&) const = default;
};

}  // namespace kelpo
