// The Playnite panel: the on/off switch, installed games only, and the
// portable copy's program.
#include "platforms/playnite/platform.h"
#include "ui/form_widgets.h"
#include "ui/settings/platform_panels.h"
#include "ui/widgets.h"

namespace kelpo::ui {

void settings_ui(PlaynitePlatform& platform, PanelContext& area) {
  auto& settings = platform.settings();
  ui::heading("Playnite");
  ui::setting_box("Import from Playnite", settings.enabled, area);
  // With the switch off, the panel shows only that switch; the other settings keep their values.
  if (!settings.enabled) return;
  ui::setting_box("Only import installed games", settings.installed_only, area);
  ui::setting_box("Use Playnite Portable Version", settings.use_portalbe_version, area);
  // The path row shows only while the portable switch is on, and turning it off leaves the stored
  // path as it is.
  if (!settings.use_portalbe_version) return;
  ui::text("Path to portalbe Playnite.DesktopApp.exe file");
  // The text field reports an edit only through its return, so area.changed is set here by hand.
  if (ui::text_field("Playnite.DesktopApp.exe", settings.portable_launcher_path)) area.changed = true;
  ui::file_check(settings.portable_launcher_path);
}

}  // namespace kelpo::ui
