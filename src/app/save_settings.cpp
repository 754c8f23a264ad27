#include "app/save_settings.h"

#include "app/ui_app.h"
#include "settings/settings_file.h"

namespace kelpo {

Status save_settings(const Settings& settings, const PlatformList& platforms) {
  if (Status kept = backup_config_before_write(); !kept) return kept;
  return write_settings(settings, platform_settings_texts(platforms));
}

Status save_app_settings(UiApp& app) {
  Status saved = save_settings(app.settings, app.platforms);
  if (saved) app.settings_unsaved = false;
  return saved;
}

}  // namespace kelpo
