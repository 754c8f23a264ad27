/*
 * Amazon's game source: clones itself by copying, and hands each scan's result, failure included,
 * to collect_shortcuts_to_import.
 */
#include "platforms/amazon/platform.h"

#include "platforms/amazon/amazon_scan.h"

namespace kelpo {

std::unique_ptr<GameSource> AmazonPlatform::clone_box() const {
  return std::make_unique<AmazonPlatform>(*this);
}

Result<std::vector<ShortcutToImport>> AmazonPlatform::get_shortcuts() const {
  return collect_shortcuts_to_import(scan_amazon_games());
}

std::string AmazonPlatform::settings_toml() const { return settings_toml_or_empty(settings_); }

}  // namespace kelpo
