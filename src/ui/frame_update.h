// The frame update: the side panel (logo, page menu, import bar), the bottom
// panel with "Save settings" on the Settings page, and the central panel with
// the current page.
//
// Main thread only. update() draws one whole frame into the current ImGui
// context between ImGui::NewFrame and ImGui::Render; it needs the frame's
// services installed (widgets.h). It starts no work itself except two
// things: "Save settings" writes config.toml, and going from Settings to
// Import Games restarts the platform scans.
#pragma once

#include "app/ui_app.h"

namespace kelpo::ui {

// The menu label of a page.
const char* menu_label(MenuPage page);

void update(UiApp& app);

// The side panel's body: logo, menu, and on Import Games the import bar. A
// change of page empties `backups`; a change from Settings to Import Games
// restarts the scans (the old tasks run on, unheard).
void side_menu(UiApp& app);

// The current page.
void central_panel(UiApp& app);

// The save button; a click writes config.toml. A failure is printed and shown
// in red beside the button until the next save succeeds.
void save_settings_bar(UiApp& app);

}  // namespace kelpo::ui
