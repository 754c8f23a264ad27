// The Epic Games panel: the on/off switch and the games forced to start
// through the Epic Games Launcher, one tick box per installed game.
#include <imgui.h>

#include "platforms/egs/get_manifests.h"
#include "platforms/egs/platform.h"
#include "platforms/egs/safe_launch.h"
#include "ui/form_widgets.h"
#include "ui/settings/platform_panels.h"
#include "ui/widgets.h"

namespace kelpo::ui {
namespace {

void safe_launch_list(std::optional<std::vector<ManifestItem>>& manifest_cache,
                      EpicGamesLauncherSettings& settings, PanelContext& area) {
  ui::wrapped_text(
      "Some games must be started from the Epic Launcher, select those games below and Kelpo will create "
      "shortcuts that opens the games through the Epic Launcher.");
  if (!manifest_cache) {
    // Read once: the list is shown every frame and a lookup walks the disk.
    auto manifests = get_epic_manifests(settings);
    manifest_cache = manifests ? std::move(*manifests) : std::vector<ManifestItem>();
  }
  std::vector<std::string> safe_launch = settings.safe_launch;
  for (std::size_t i = 0; i < manifest_cache->size(); ++i) {
    const ManifestItem& item = (*manifest_cache)[i];
    const bool ticked = is_safe_launch_listed(safe_launch, item);
    ImGui::PushID(static_cast<int>(i));
    if (ui::tick_box(item.display_name, ticked)) {
      set_safe_launch(safe_launch, item, !ticked);
      area.changed = true;
    }
    ImGui::PopID();
  }
  settings.safe_launch = std::move(safe_launch);
}

}  // namespace

void settings_ui(EpicPlatform& platform, PanelContext& area) {
  auto& settings = platform.settings();
  ui::heading("Epic Games");
  ui::setting_box("Import from Epic Games", settings.enabled, area);
  if (!settings.enabled) return;
  if (ui::collapsing_section(safe_launch_section_title(settings.safe_launch.size()),
                             "Epic_Launcher_safe_launch", false)) {
    safe_launch_list(platform.manifest_cache(), settings, area);
  }
}

}  // namespace kelpo::ui
