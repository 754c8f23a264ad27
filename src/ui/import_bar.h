// The import button with the latest import progress, at the bottom of the
// side panel while the Import Games page is shown.
#pragma once

#include <string>
#include <string_view>

#include "app/ui_app.h"
#include "core/import_progress.h"

namespace kelpo::ui {

// The text shown for a progress value: "" for Idle, "Starting Import",
// "Found {} games to import", "Searching for images", "Downloading {} images",
// "Done importing games", "Error: {}".
std::string import_progress_text(const ImportProgress& value);

// True when a click on the import button would start an import: no import or
// artwork run is under way and every scan has finished.
bool import_button_active(const UiApp& app);

// The button and, below it, the progress text; under "Done importing games"
// each line the import wrote on standard error, in red. A click on the active button
// writes config.toml (a failure is printed and the import starts anyway) and
// starts an import.
void import_bar(UiApp& app);

// A spinner followed by `text`.
void import_status_row(std::string_view text);

}  // namespace kelpo::ui
