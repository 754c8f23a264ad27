/*
 * Forwards the platform's interface to its settings record: a scan turns the manifests from
 * get_epic_manifests into shortcuts, and settings_toml writes the record.
 */
#include "platforms/egs/platform.h"

#include "platforms/egs/get_manifests.h"

namespace kelpo {

std::unique_ptr<GameSource> EpicPlatform::clone_box() const { return std::make_unique<EpicPlatform>(*this); }

Result<std::vector<ShortcutToImport>> EpicPlatform::get_shortcuts() const {
  return collect_shortcuts_to_import(get_epic_manifests(settings_));
}

std::string EpicPlatform::settings_toml() const { return settings_toml_or_empty(settings_); }

}  // namespace kelpo
