// The platform's settings panel: only its on/off switch.
#include "platforms/origin/platform.h"
#include "ui/form_widgets.h"
#include "ui/settings/platform_panels.h"
#include "ui/widgets.h"

namespace kelpo::ui {

void settings_ui(OriginPlatform& platform, PanelContext& area) {
  auto& settings = platform.settings();
  ui::heading("Origin/EA Desktop");
  ui::setting_box("Import from Origin/EA Desktop", settings.enabled, area);
}

}  // namespace kelpo::ui
