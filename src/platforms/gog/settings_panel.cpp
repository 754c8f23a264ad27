// The GOG Galaxy panel: the on/off switch and GOG Galaxy's data folder.
#include <imgui.h>

#include "platforms/gog/platform.h"
#include "ui/form_widgets.h"
#include "ui/widgets.h"

namespace kelpo {

void GogPlatform::settings_ui(PanelContext& area) {
  ui::heading("GoG Galaxy");
  ui::setting_box("Import from GoG Galaxy", settings_.enabled, area);
  if (!settings_.enabled) return;
  std::string shown = settings_.location.value_or("");
  ui::text("GoG Galaxy Folder: ");
  ImGui::SameLine();
  if (ui::text_field("GoG Galaxy Folder", shown)) {
    // An emptied field means "find Galaxy's folder as usual": kept as an
    // empty path it would make every scan fail.
    if (ui::is_blank(shown)) {
      settings_.location.reset();
    } else {
      settings_.location = shown;
    }
    area.changed = true;
  }
  if (settings_.location) ui::folder_check(*settings_.location);
}

}  // namespace kelpo
