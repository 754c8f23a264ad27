// GogInstall: one game installed by GOG Galaxy, as the GOG scan found it, and
// its conversion into a Steam shortcut.
//
// The texts are the UTF-8 texts of paths the scan built on this machine; the
// conversion quotes the program and the start folder when they hold blanks,
// because Steam splits an unquoted exe field at the first blank.
//
// The conversion probes the file system once (the icon) and writes nothing;
// call it from any thread.
#pragma once

#include <string>
#include <string_view>

#include "platforms/launch_text.h"
#include "shortcuts_vdf/shortcut.h"

namespace kelpo {

struct GogInstall {
  // The game's name from its info file.
  std::string name;
  // The folder holding the info file: the "game" sub-folder of the game's
  // folder when that exists, else the game's folder.
  std::string game_folder;
  // game_folder joined with the play task's path.
  std::string exe_path;
  // game_folder joined with the play task's working folder, or game_folder.
  std::string working_dir;
  std::string game_id;
  // The play task's arguments, or empty.
  std::string arguments;

  bool operator==(const GogInstall&) const = default;

  // The shortcut: exe is game_folder joined with exe_path (an absolute
  // exe_path stands alone), start folder working_dir, both quoted by
  // quote_if_blank; icon the file "goggame-{game_id}.ico" in game_folder when
  // something exists there, else empty; launch options the arguments as they
  // are; order "0"; tags "Gog", "Ready TO Play", "Installed". Never fails.
  ShortcutRecord to_shortcut() &&;
};

}  // namespace kelpo
