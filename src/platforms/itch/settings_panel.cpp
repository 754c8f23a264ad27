// The itch panel: the on/off switch and itch's data folder, with a button
// that goes back to the default folder.
#include <imgui.h>

#include "platforms/itch/platform.h"
#include "ui/form_widgets.h"
#include "ui/widgets.h"

namespace kelpo {

void ItchPlatform::settings_ui(PanelContext& area) {
  ui::heading("Itch.io");
  ui::setting_box("Import from Itch.io", settings_.enabled, area);
  if (!settings_.enabled) return;
  std::string shown = settings_.location.value_or("");
  ui::text("Itch.io Folder: ");
  ImGui::SameLine();
  if (ui::text_field("Itch.io Folder", shown)) {
    if (shown.empty()) {
      settings_.location.reset();
    } else {
      settings_.location = shown;
    }
    area.changed = true;
  } else if (!shown.empty()) {
    ImGui::SameLine();
    if (ui::button("Reset")) {
      settings_.location.reset();
      area.changed = true;
    }
    ui::hover_text("Reset the itch path, let Kelpo guess again");
  }
  if (settings_.location) ui::folder_check(*settings_.location);
}

}  // namespace kelpo
