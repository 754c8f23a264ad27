#include "platforms/amazon/platform.h"

namespace kelpo {

std::unique_ptr<GameSource> AmazonPlatform::clone_box() const {
  return std::make_unique<AmazonPlatform>(*this);
}

Result<std::vector<ShortcutToImport>> AmazonPlatform::get_shortcuts() const {
  return std::unexpected(scan_not_available(kPlatformName));
}

std::string AmazonPlatform::settings_toml() const { return settings_toml_or_empty(settings_); }

}  // namespace kelpo
