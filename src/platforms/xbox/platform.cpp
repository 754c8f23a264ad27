#include "platforms/xbox/platform.h"

namespace kelpo {

std::unique_ptr<GameSource> XboxPlatform::clone_box() const {
  return std::make_unique<XboxPlatform>(*this);
}

Result<std::vector<ShortcutToImport>> XboxPlatform::get_shortcuts() const {
  return std::unexpected(scan_not_available(kPlatformName));
}

std::string XboxPlatform::settings_toml() const { return settings_toml_or_empty(settings_); }

}  // namespace kelpo
