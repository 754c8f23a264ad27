/*
 * ItchPlatform's source duties: a copy for a scan, scan_itch_games's result turned into shortcuts
 * to import, and its settings written as TOML.
 */
#include "platforms/itch/platform.h"

#include "platforms/itch/itch_scan.h"

namespace kelpo {

std::unique_ptr<GameSource> ItchPlatform::clone_box() const {
  return std::make_unique<ItchPlatform>(*this);
}

Result<std::vector<ShortcutToImport>> ItchPlatform::get_shortcuts() const {
  return collect_shortcuts_to_import(scan_itch_games(settings_));
}

std::string ItchPlatform::settings_toml() const { return settings_toml_or_empty(settings_); }

}  // namespace kelpo
