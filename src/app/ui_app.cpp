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
  // A disconnect writes onto what config.toml holds, never onto values that
  // local.toml or a kelpo-* variable gave this run. Read alone, config.toml
  // fails only where one of those replaces a value it cannot read; then the
  // merged record, which holds the replacement, is the start.
  Result<Settings> in_file = load_config_file_settings();
  app->saved_settings = saved_settings_of(in_file ? *in_file : app->settings, app->platforms);
  app->platform_scans = spawn_platform_scans(*app->runtime, app->platforms);
  app->renames = load_renames();
  return app;
}

}  // namespace kelpo
