/*
 * Connects PlaynitePlatform to the Playnite scan and to the settings writer; every method works
 * from the PlayniteSettings record the platform holds.
 */
#include "platforms/playnite/platform.h"

#include "platforms/playnite/playnite_scan.h"

namespace kelpo {

std::unique_ptr<GameSource> PlaynitePlatform::clone_box() const {
  return std::make_unique<PlaynitePlatform>(*this);
}

Result<std::vector<ShortcutToImport>> PlaynitePlatform::get_shortcuts() const {
  return collect_shortcuts_to_import(scan_playnite_games(settings_));
}

std::string PlaynitePlatform::settings_toml() const { return settings_toml_or_empty(settings_); }

}  // namespace kelpo
