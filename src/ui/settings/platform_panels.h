// The platforms' panels on the Settings page: one drawing function per
// platform, each drawing that platform's switches and fields and editing its
// settings record (and, for Epic and Standalone, the panel's own state) in
// place. The scanners know nothing of these: a panel calls their plain
// functions, and the page reaches each panel through settings_ui on the
// GameSource it holds.
//
// Main thread only, inside a frame.
#pragma once

#include "platforms/amazon/platform.h"
#include "platforms/egs/platform.h"
#include "platforms/game_source.h"
#include "platforms/gog/platform.h"
#include "platforms/itch/platform.h"
#include "platforms/origin/platform.h"
#include "platforms/playnite/platform.h"
#include "platforms/standalone/platform.h"
#include "platforms/uplay/platform.h"
#include "platforms/xbox/platform.h"
#include "ui/panel_context.h"

namespace kelpo::ui {

// Draws the panel of whichever platform `platform` is; draws nothing for a
// source that has no panel (a test's stand-in).
void settings_ui(GameSource& platform, PanelContext& area);

void settings_ui(AmazonPlatform& platform, PanelContext& area);
void settings_ui(EpicPlatform& platform, PanelContext& area);
void settings_ui(GogPlatform& platform, PanelContext& area);
void settings_ui(ItchPlatform& platform, PanelContext& area);
void settings_ui(OriginPlatform& platform, PanelContext& area);
void settings_ui(PlaynitePlatform& platform, PanelContext& area);
void settings_ui(StandalonePlatform& platform, PanelContext& area);
void settings_ui(UbisoftPlatform& platform, PanelContext& area);
void settings_ui(XboxPlatform& platform, PanelContext& area);

}  // namespace kelpo::ui
