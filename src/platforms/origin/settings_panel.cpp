// The platform's settings panel: only its on/off switch.
#include "platforms/origin/platform.h"
#include "ui/form_widgets.h"
#include "ui/widgets.h"

namespace kelpo {

void OriginPlatform::settings_ui(PanelContext& area) {
  ui::heading("Origin/EA Desktop");
  ui::setting_box("Import from Origin/EA Desktop", settings_.enabled, area);
}

}  // namespace kelpo
