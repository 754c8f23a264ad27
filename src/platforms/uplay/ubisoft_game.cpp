#include "platforms/uplay/ubisoft_game.h"

#include <fmt/format.h>

#include "core/text.h"

namespace kelpo {

ShortcutRecord UbisoftGame::to_shortcut() && {
  // Steam passes the launch options to the program as one command-line text;
  // the quotes keep the address a single argument for upc.exe.
  const std::string launch_options = fmt::format("\"uplay://launch/{}/{}\"", id, launch_number);
  const std::string start_dir = path_text(launcher_path.parent_path());
  // Always quoted, blanks or not: Steam keeps the quotes as part of the text
  // that the app id is computed from, so this must never vary.
  const std::string exe = fmt::format("\"{}\"", path_text(launcher_path));
  return to_shortcut_record(make_shortcut("0", name, exe, start_dir, icon, "", launch_options));
}

}  // namespace kelpo
