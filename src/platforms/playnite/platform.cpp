#include "platforms/playnite/platform.h"

namespace kelpo {

std::unique_ptr<GameSource> PlaynitePlatform::clone_box() const {
  return std::make_unique<PlaynitePlatform>(*this);
}

Result<std::vector<ShortcutToImport>> PlaynitePlatform::get_shortcuts() const {
  return std::unexpected(scan_not_available(kPlatformName));
}

std::string PlaynitePlatform::settings_toml() const { return settings_toml_or_empty(settings_); }

}  // namespace kelpo
