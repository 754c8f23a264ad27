// The GOG Galaxy panel: the on/off switch and GOG Galaxy's data folder.
#include <imgui.h>

#include "platforms/gog/platform.h"
#include "ui/form_widgets.h"
#include "ui/settings/platform_panels.h"
#include "ui/widgets.h"

namespace kelpo::ui {

void settings_ui(GogPlatform& platform, PanelContext& area) {
  auto& settings = platform.settings();
  ui::heading("GoG Galaxy");
  ui::setting_box("Import from GoG Galaxy", settings.enabled, area);
  if (!settings.enabled) return;
  std::string shown = settings.location.value_or("");
  ui::text("GoG Galaxy Folder: ");
  ImGui::SameLine();
  if (ui::text_field("GoG Galaxy Folder", shown)) {
    // An emptied field means "find Galaxy's folder as usual": kept as an
    // empty path it would make every scan fail.
    if (ui::is_blank(shown)) {
      settings.location.reset();
    } else {
      settings.location = shown;
    }
    area.changed = true;
  }
  if (settings.location) ui::folder_check(*settings.location);
}

}  // namespace kelpo::ui
