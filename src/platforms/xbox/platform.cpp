/*
 * Implements the Xbox source's GameSource hooks: a copy for a scan, import shortcuts from the Xbox
 * package scan, and the settings record's TOML text.
 */
#include "platforms/xbox/platform.h"

#include "platforms/xbox/xbox_scan.h"

namespace kelpo {

std::unique_ptr<GameSource> XboxPlatform::clone_box() const {
  return std::make_unique<XboxPlatform>(*this);
}

Result<std::vector<ShortcutToImport>> XboxPlatform::get_shortcuts() const {
  return collect_shortcuts_to_import(scan_xbox_games());
}

std::string XboxPlatform::settings_toml() const { return settings_toml_or_empty(settings_); }

}  // namespace kelpo
