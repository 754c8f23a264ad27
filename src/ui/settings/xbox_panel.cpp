// The platform's settings panel: only its on/off switch.
#include "platforms/xbox/platform.h"
#include "ui/form_widgets.h"
#include "ui/settings/platform_panels.h"
#include "ui/widgets.h"

namespace kelpo::ui {

void settings_ui(XboxPlatform& platform, PanelContext& area) {
  auto& settings = platform.settings();
  ui::heading("Xbox");
  ui::setting_box("Import from Xbox", settings.enabled, area);
}

}  // namespace kelpo::ui
