#include "app/ui_app.h"

#include "app/stale_temp_files.h"

namespace kelpo {

Result<std::unique_ptr<UiApp>> new_ui_app(InstanceLock lock) {
  auto app = std::make_unique<UiApp>();
  app->runtime = std::make_unique<Runtime>();
  Result<Settings> settings = load_settings();
  if (!settings) return std::unexpected(std::move(settings.error()));
  app->settings = std::move(*settings);
  // Before any task starts: nothing of this run is writing yet.
  if (lock == InstanceLock::Held) remove_stale_temp_files(app->settings.steam);
  app->platforms = load_platforms();
  app->saved_settings = saved_settings_of(app->settings, app->platforms);
  app->platform_scans = spawn_platform_scans(*app->runtime, app->platforms);
  app->renames = load_renames();
  return app;
}

}  // namespace kelpo
