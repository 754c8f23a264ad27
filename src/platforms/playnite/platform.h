// PlaynitePlatform: the game source for Playnite, code name "playnite",
// display name "Playnite". It holds the platform's settings record, which the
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

class PlaynitePlatform final : public GameSource {
 public:
  static constexpr std::string_view kCodeName = "playnite";
  static constexpr std::string_view kPlatformName = "Playnite";

  explicit PlaynitePlatform(PlayniteSettings settings) : settings_(std::move(settings)) {}

  std::unique_ptr<GameSource> clone_box() const override;
  std::string_view platform_name() const override { return kPlatformName; }
  std::string_view code_name() const override { return kCodeName; }
  bool is_enabled() const override { return settings_.enabled; }
  Result<std::vector<ShortcutToImport>> get_shortcuts() const override;
  std::string settings_toml() const override;

  const PlayniteSettings& settings() const { return settings_; }
  PlayniteSettings& settings() { return settings_; }

 private:
  PlayniteSettings settings_;
};

}  // namespace kelpo
