// The Playnite panel: the on/off switch, installed games only, and the
// portable copy's program.
#include "platforms/playnite/platform.h"
#include "ui/form_widgets.h"
#include "ui/widgets.h"

namespace kelpo {

void PlaynitePlatform::settings_ui(PanelContext& area) {
  ui::heading("Playnite");
  ui::setting_box("Import from Playnite", settings_.enabled, area);
  if (!settings_.enabled) return;
  ui::setting_box("Only import installed games", settings_.installed_only, area);
  ui::setting_box("Use Playnite Portable Version", settings_.use_portalbe_version, area);
  if (!settings_.use_portalbe_version) return;
  ui::text("Path to portalbe Playnite.DesktopApp.exe file");
  if (ui::text_field("Playnite.DesktopApp.exe", settings_.portable_launcher_path)) area.changed = true;
  ui::file_check(settings_.portable_launcher_path);
}

}  // namespace kelpo
