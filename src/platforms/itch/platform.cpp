#include "platforms/itch/platform.h"

namespace kelpo {

std::unique_ptr<GameSource> ItchPlatform::clone_box() const {
  return std::make_unique<ItchPlatform>(*this);
}

Result<std::vector<ShortcutToImport>> ItchPlatform::get_shortcuts() const {
  return std::unexpected(scan_not_available(kPlatformName));
}

std::string ItchPlatform::settings_toml() const { return settings_toml_or_empty(settings_); }

}  // namespace kelpo
