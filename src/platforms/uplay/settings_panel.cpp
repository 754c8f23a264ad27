// The platform's settings panel: only its on/off switch.
#include "platforms/uplay/platform.h"
#include "ui/form_widgets.h"
#include "ui/widgets.h"

namespace kelpo {

void UbisoftPlatform::settings_ui(PanelContext& area) {
  ui::heading("Ubisoft Connect");
  ui::setting_box("Import from Ubisoft Connect", settings_.enabled, area);
}

}  // namespace kelpo
