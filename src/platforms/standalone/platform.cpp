/*
 * Implements the standalone source's GameSource hooks: a full copy for a scan, the import
 * shortcuts from scanning the configured folders and selected executables, and the settings
 * record's TOML text.
 */
#include "platforms/standalone/platform.h"

#include "platforms/standalone/scanner.h"

namespace kelpo {

std::unique_ptr<GameSource> StandalonePlatform::clone_box() const {
  return std::make_unique<StandalonePlatform>(*this);
}

Result<std::vector<ShortcutToImport>> StandalonePlatform::get_shortcuts() const {
  return collect_shortcuts_to_import(
      scan_standalone_for_import(settings_.scan_directories, settings_.selected_executables));
}

std::string StandalonePlatform::settings_toml() const { return settings_toml_or_empty(settings_); }

}  // namespace kelpo
