// EpicPlatform: the game source for Epic Games Launcher, code name "epic_games",
// display name "Epic". It holds the platform's settings record, which the
// settings panel edits in place and settings_toml writes back; a scan works
// on a copy made by clone_box.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platforms/game_source.h"
#include "platforms/egs/manifest_item.h"
#include "platforms/platform_settings.h"

namespace kelpo {

class EpicPlatform final : public GameSource {
 public:
  static constexpr std::string_view kCodeName = "epic_games";
  static constexpr std::string_view kPlatformName = "Epic";

  explicit EpicPlatform(EpicGamesLauncherSettings settings) : settings_(std::move(settings)) {}

  std::unique_ptr<GameSource> clone_box() const override;
  std::string_view platform_name() const override { return kPlatformName; }
  std::string_view code_name() const override { return kCodeName; }
  bool is_enabled() const override { return settings_.enabled; }
  Result<std::vector<ShortcutToImport>> get_shortcuts() const override;
  std::string settings_toml() const override;

  const EpicGamesLauncherSettings& settings() const { return settings_; }
  EpicGamesLauncherSettings& settings() { return settings_; }

  // The settings panel's list of installed games: absent until the panel's
  // safe-launch list is first opened, then kept for the object's life (a
  // failed lookup keeps an empty list). Scans ignore it.
  std::optional<std::vector<ManifestItem>>& manifest_cache() { return manifest_cache_; }

 private:
  EpicGamesLauncherSettings settings_;
  std::optional<std::vector<ManifestItem>> manifest_cache_;
};

}  // namespace kelpo
