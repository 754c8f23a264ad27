// OriginPlatform: the game source for Origin and EA Desktop, code name "origin",
// display name "Origin/EA Desktop". It holds the platform's settings record, which the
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

class OriginPlatform final : public GameSource {
 public:
  static constexpr std::string_view kCodeName = "origin";
  static constexpr std::string_view kPlatformName = "Origin/EA Desktop";

  explicit OriginPlatform(EASettings settings) : settings_(std::move(settings)) {}

  std::unique_ptr<GameSource> clone_box() const override;
  std::string_view platform_name() const override { return kPlatformName; }
  std::string_view code_name() const override { return kCodeName; }
  bool is_enabled() const override { return settings_.enabled; }
  Result<std::vector<ShortcutToImport>> get_shortcuts() const override;
  std::string settings_toml() const override;

  const EASettings& settings() const { return settings_; }
  EASettings& settings() { return settings_; }

 private:
  EASettings settings_;
};

}  // namespace kelpo
