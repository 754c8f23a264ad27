/*
 * Writes config.toml and keeps the in-memory record of what it holds. The saved snapshot and the
 * unsaved flag change only after a write succeeds, so a failed save leaves both as they were.
 */
#include "app/save_settings.h"

#include "app/ui_app.h"
#include "settings/settings_file.h"

namespace kelpo {

SavedSettings saved_settings_of(const Settings& settings, const PlatformList& platforms) {
  return {settings, platform_settings_texts(platforms)};
}

Status save_settings(const SavedSettings& saved) {
  if (Status kept = backup_config_before_write(); !kept) return kept;
  return write_settings(saved.settings, saved.platform_texts);
}

Status save_settings(const Settings& settings, const PlatformList& platforms) {
  if (Status kept = backup_config_before_write(); !kept) return kept;
  return write_settings(settings, platform_settings_texts(platforms));
}

bool differs_from_saved(const UiApp& app) {
  // The section texts are rendered from the platforms now and compared with those rendered at the
  // last write.
  return app.settings != app.saved_settings.settings ||
         platform_settings_texts(app.platforms) != app.saved_settings.platform_texts;
}

Status save_edited_settings(UiApp& app) {
  SavedSettings edited = saved_settings_of(app.settings, app.platforms);
  if (Status saved = save_settings(edited); !saved) return saved;
  app.saved_settings = std::move(edited);
  app.settings_unsaved = false;
  return {};
}

Status save_left_out_game(UiApp& app, std::uint32_t app_id) {
  // The edited list takes the id before the write and keeps it even if the write fails.
  app.settings.blacklisted_games.push_back(app_id);
  SavedSettings next = app.saved_settings;
  next.settings.blacklisted_games.push_back(app_id);
  if (Status saved = save_settings(next); !saved) return saved;
  app.saved_settings = std::move(next);
  return {};
}

}  // namespace kelpo
