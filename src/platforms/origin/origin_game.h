// OriginGame: one game installed by EA Desktop or the older Origin launcher,
// and its shortcut.
//
// Both launchers start their games from a launch address that only the
// launcher program handles, so the shortcut runs the launcher, not the game.
// EA Desktop takes "link2ea://launchgame/{id}", Origin takes an "origin2://"
// address; which one a shortcut gets follows the launcher's file name.
//
// Records are plain values; the conversion touches no file and may run on any
// thread.
#pragma once

#include <filesystem>
#include <string>

#include "shortcuts_vdf/shortcut.h"

namespace kelpo {

struct OriginGame {
  // The offer id from the game's manifest, character for character; may be empty.
  std::string id;
  // The name of the game's folder under "LocalContent".
  std::string name;
  // The launcher program the scan found (EADesktop.exe or Origin.exe).
  std::filesystem::path launcher_path;

  // The shortcut that starts the game through the launcher: the quoted
  // launcher as executable, no start folder, no icon, the quoted launch
  // address as launch options, and the tags "Origin/EA Desktop",
  // "Ready TO Play", "Installed". Never fails.
  ShortcutRecord to_shortcut() &&;

  bool operator==(const OriginGame&) const = default;
};

// True when the launcher's file name, with ASCII letters lowered, contains
// "eadesktop". The file name is the path's final component by Windows rules
// ('\' and '/' both separate, a drive's colon ends the prefix, trailing
// separators and "." components are passed over, a final ".." means no name):
// the launcher is a Windows program whose path may come from a Windows text on
// any system. No name, or a name without a Unicode form, means Origin.
bool is_ea_desktop_launcher(const std::filesystem::path& launcher_path);

}  // namespace kelpo
