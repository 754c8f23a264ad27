// GogPlatform: the game source for GOG Galaxy, code name "gog",
// display name "GOG". It holds the platform's settings record, which the
// settings panel edits in place and settings_toml writes back; a scan works
// on a copy made by clone_box.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platforms/game_source.h"
#include "platforms/platform_settings.h"

namespace kelpo {

class GogPlatform final : public GameSource {
 public:
  static constexpr std::string_view kCodeName = "gog";
  static constexpr std::string_view kPlatformName = "GOG";

  explicit GogPlatform(GogSettings settings) : settings_(std::move(settings)) {}

  std::unique_ptr<GameSource> clone_box() const override;
  std::string_view platform_name() const override { return kPlatformName; }
  std::string_view code_name() const override { return kCodeName; }
  bool is_enabled() const override { return settings_.enabled; }
  Result<std::vector<ShortcutToImport>> get_shortcuts() const override;
  std::string settings_toml() const override;

  const GogSettings& settings() const { return settings_; }
  GogSettings& settings() { return settings_; }

 private:
  GogSettings settings_;
};

}  // namespace kelpo
