// The itch panel: the on/off switch and itch's data folder, with a button
// that goes back to the default folder.
#include <imgui.h>

#include "platforms/itch/platform.h"
#include "ui/form_widgets.h"
#include "ui/settings/platform_panels.h"
#include "ui/widgets.h"

namespace kelpo::ui {

void settings_ui(ItchPlatform& platform, PanelContext& area) {
  auto& settings = platform.settings();
  ui::heading("Itch.io");
  ui::setting_box("Import from Itch.io", settings.enabled, area);
  if (!settings.enabled) return;
  std::string shown = settings.location.value_or("");
  ui::text("Itch.io Folder: ");
  ImGui::SameLine();
  // Room for "Reset" is kept while it may show, so the field does not change
  // its width as the button comes and goes.
  if (ui::text_field("Itch.io Folder", shown, {}, ui::button_room("Reset"))) {
    if (shown.empty()) {
      settings.location.reset();
    } else {
      settings.location = shown;
    }
    area.changed = true;
  } else if (!shown.empty()) {
    ImGui::SameLine();
    if (ui::button("Reset")) {
      settings.location.reset();
      area.changed = true;
    }
    ui::hover_text("Reset the itch path, let Kelpo guess again");
  }
  if (settings.location) ui::folder_check(*settings.location);
}

}  // namespace kelpo::ui
