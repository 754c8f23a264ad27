/*
 * Turns one installed Amazon game into a Steam shortcut record that starts the Amazon launcher
 * with the game's play URL.
 */
#include "platforms/amazon/amazon_game.h"

#include <fmt/format.h>

#include "core/text.h"

namespace kelpo {

ShortcutRecord AmazonGame::to_shortcut() && {
  const std::string exe = path_text(launcher_path);
  const std::string start_dir = path_text(launcher_path.parent_path());
  const std::string launch = fmt::format("amazon-games://play/{}", id);
  return to_shortcut_record(make_shortcut("0", title, exe, start_dir, "", "", launch));
}

}  // namespace kelpo
