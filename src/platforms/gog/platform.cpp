/*
 * Connects GogPlatform to the GOG scan: get_shortcuts scans the Galaxy folder that the held
 * settings choose.
 */
#include "platforms/gog/platform.h"

#include "platforms/gog/gog_scan.h"

namespace kelpo {

std::unique_ptr<GameSource> GogPlatform::clone_box() const { return std::make_unique<GogPlatform>(*this); }

Result<std::vector<ShortcutToImport>> GogPlatform::get_shortcuts() const {
  return collect_shortcuts_to_import(scan_gog_installs(gog_galaxy_folder(settings_)));
}

std::string GogPlatform::settings_toml() const { return settings_toml_or_empty(settings_); }

}  // namespace kelpo
