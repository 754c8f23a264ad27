// The platform's settings panel: only its on/off switch.
#include "platforms/amazon/platform.h"
#include "ui/form_widgets.h"
#include "ui/widgets.h"

namespace kelpo {

void AmazonPlatform::settings_ui(PanelContext& area) {
  ui::heading("Amazon");
  ui::setting_box("Import from Amazon", settings_.enabled, area);
}

}  // namespace kelpo
