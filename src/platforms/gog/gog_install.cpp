#include "platforms/gog/gog_install.h"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>

#include "core/text.h"
#include "os/file_status.h"

namespace kelpo {

namespace {

namespace fs = std::filesystem;

// The icon Galaxy leaves beside the game, or empty. A game id holding a path
// separator would make the icon point outside the game's folder, so such a
// game gets no icon.
std::string galaxy_icon(const fs::path& game_folder, std::string_view game_id) {
  if (game_id.find_first_of("/\\") != std::string_view::npos) return {};
  const fs::path icon = game_folder / path_from_text(fmt::format("goggame-{}.ico", game_id));
  return os::path_exists(icon) ? path_text(icon) : std::string();
}

}  // namespace

ShortcutRecord GogInstall::to_shortcut() && {
  const fs::path folder = path_from_text(game_folder);
  const std::string exe = quote_if_blank(path_text(folder / path_from_text(exe_path)));
  const std::string icon = galaxy_icon(folder, game_id);
  const std::string start_dir = quote_if_blank(working_dir);

  ShortcutRecord record =
      to_shortcut_record(make_shortcut("0", name, exe, start_dir, icon, "", arguments));
  record.tags.insert(record.tags.end(), {"Gog", "Ready TO Play", "Installed"});
  return record;
}

}  // namespace kelpo
