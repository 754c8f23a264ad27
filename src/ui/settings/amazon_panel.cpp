// The platform's settings panel: only its on/off switch.
#include "platforms/amazon/platform.h"
#include "ui/form_widgets.h"
#include "ui/settings/platform_panels.h"
#include "ui/widgets.h"

namespace kelpo::ui {

void settings_ui(AmazonPlatform& platform, PanelContext& area) {
  auto& settings = platform.settings();
  ui::heading("Amazon");
  ui::setting_box("Import from Amazon", settings.enabled, area);
}

}  // namespace kelpo::ui
