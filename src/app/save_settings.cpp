#include "app/save_settings.h"

#include "settings/settings_file.h"

namespace kelpo {

Status save_settings(const Settings& settings, const PlatformList& platforms) {
  if (Status kept = backup_config_before_write(); !kept) return kept;
  return write_settings(settings, platform_settings_texts(platforms));
}

}  // namespace kelpo
