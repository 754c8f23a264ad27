#include "ui/settings/platform_panels.h"

namespace kelpo::ui {
namespace {

// Draws the panel when `platform` is a T; false when it is not.
template <typename T>
bool draw_if(GameSource& platform, PanelContext& area) {
  auto* concrete = dynamic_cast<T*>(&platform);
  if (concrete == nullptr) return false;
  settings_ui(*concrete, area);
  return true;
}

}  // namespace

void settings_ui(GameSource& platform, PanelContext& area) {
  draw_if<EpicPlatform>(platform, area) || draw_if<GogPlatform>(platform, area) ||
      draw_if<UbisoftPlatform>(platform, area) || draw_if<OriginPlatform>(platform, area) ||
      draw_if<AmazonPlatform>(platform, area) || draw_if<ItchPlatform>(platform, area) ||
      draw_if<PlaynitePlatform>(platform, area) || draw_if<XboxPlatform>(platform, area) ||
      draw_if<StandalonePlatform>(platform, area);
}

}  // namespace kelpo::ui
