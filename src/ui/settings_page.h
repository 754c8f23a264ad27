// The Settings page: the SteamGridDB section, the Steam section, then every
// platform's settings panel in list order (switched-off platforms too), and
// the version.
//
// The page edits `settings` and the platform objects of UiApp in place and
// never writes a file: "Save settings" and the import button do. It marks
// `settings_unsaved` when the user changed something. Main thread only,
// inside the central panel's scroll area.
#pragma once

#include <optional>
#include <string>

#include "app/ui_app.h"

namespace kelpo::ui {

inline constexpr const char* kVersionText = "1.11.0";

void settings_page(UiApp& app);

// "Authentication key: " and a field that never shows the key; with no key,
// a "Paste from clipboard" button. A key of nothing but blanks (typed or
// pasted) counts as no key. True when the key changed.
bool auth_key_field(std::optional<std::string>& auth_key);

// Where to get an API key, with a link to the page.
void auth_key_hint();

// "Steam Location: " and its field; blanks make the location absent (Steam's
// default folder). A location that names no folder is pointed out. True when
// the location changed.
bool steam_location_field(std::optional<std::string>& location);

}  // namespace kelpo::ui
