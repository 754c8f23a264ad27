// The platform's settings panel: only its on/off switch.
#include "platforms/xbox/platform.h"
#include "ui/form_widgets.h"
#include "ui/widgets.h"

namespace kelpo {

void XboxPlatform::settings_ui(PanelContext& area) {
  ui::heading("Xbox");
  ui::setting_box("Import from Xbox", settings_.enabled, area);
}

}  // namespace kelpo
