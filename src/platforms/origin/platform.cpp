/*
 * OriginPlatform's source duties: a copy for a scan, scan_origin_games's result turned into
 * shortcuts to import, and its settings written as TOML.
 */
#include "platforms/origin/platform.h"

#include "platforms/origin/origin_scan.h"

namespace kelpo {

std::unique_ptr<GameSource> OriginPlatform::clone_box() const { return std::make_unique<OriginPlatform>(*this); }

Result<std::vector<ShortcutToImport>> OriginPlatform::get_shortcuts() const {
  return collect_shortcuts_to_import(scan_origin_games());
}

std::string OriginPlatform::settings_toml() const { return settings_toml_or_empty(settings_); }

}  // namespace kelpo
