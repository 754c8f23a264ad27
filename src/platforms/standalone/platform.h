// StandalonePlatform: the game source for the folders of executables that the
// user chooses, code name "standalone", display name "Standalone". It holds
// the platform's settings record and the settings panel's own state (the
// candidate list and two text fields, never saved). The panel edits them in
// place on the main thread and settings_toml writes the record back; a scan
// works on a copy made by clone_box and reads only the settings.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platforms/game_source.h"
#include "platforms/platform_settings.h"
#include "platforms/standalone/candidate_view.h"

namespace kelpo {

class StandalonePlatform final : public GameSource {
 public:
  static constexpr std::string_view kCodeName = "standalone";
  static constexpr std::string_view kPlatformName = "Standalone";

  explicit StandalonePlatform(StandaloneSettings settings) : settings_(std::move(settings)) {}

  std::unique_ptr<GameSource> clone_box() const override;
  std::string_view platform_name() const override { return kPlatformName; }
  std::string_view code_name() const override { return kCodeName; }
  bool is_enabled() const override { return settings_.enabled; }
  // The games of scan_standalone_for_import over the settings' folders and
  // selected executables, in the scan's order, each through
  // StandaloneGame::to_shortcut; the scan's report when it fails as a whole.
  Result<std::vector<ShortcutToImport>> get_shortcuts() const override;
  std::string settings_toml() const override;

  const StandaloneSettings& settings() const { return settings_; }
  StandaloneSettings& settings() { return settings_; }

  // The panel's state: what the candidate view shows, and the texts of the
  // "Folder:" and "Filter:" fields.
  CandidateState& candidate_state() { return candidate_state_; }
  const CandidateState& candidate_state() const { return candidate_state_; }
  std::string& folder_entry() { return folder_entry_; }
  std::string& filter_text() { return filter_text_; }

 private:
  CandidateState candidate_state_;
  StandaloneSettings settings_;
  std::string folder_entry_;
  std::string filter_text_;
};

}  // namespace kelpo
