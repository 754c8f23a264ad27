/*
 * Implements the Ubisoft Connect source's GameSource hooks: a copy for a scan, the import
 * shortcuts from the registry scan, and the settings record's TOML text.
 */
#include "platforms/uplay/platform.h"

#include "platforms/uplay/ubisoft_scan.h"

namespace kelpo {

std::unique_ptr<GameSource> UbisoftPlatform::clone_box() const { return std::make_unique<UbisoftPlatform>(*this); }

Result<std::vector<ShortcutToImport>> UbisoftPlatform::get_shortcuts() const {
  return collect_shortcuts_to_import(scan_ubisoft_games());
}

std::string UbisoftPlatform::settings_toml() const { return settings_toml_or_empty(settings_); }

}  // namespace kelpo
