// The platform's settings panel: only its on/off switch.
#include "platforms/uplay/platform.h"
#include "ui/form_widgets.h"
#include "ui/settings/platform_panels.h"
#include "ui/widgets.h"

namespace kelpo::ui {

void settings_ui(UbisoftPlatform& platform, PanelContext& area) {
  auto& settings = platform.settings();
  ui::heading("Ubisoft Connect");
  ui::setting_box("Import from Ubisoft Connect", settings.enabled, area);
}

}  // namespace kelpo::ui
