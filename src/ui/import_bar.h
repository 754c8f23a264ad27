// The import button with the latest import progress, under the page menu of
// the side panel while the Import Games page is shown.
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

// The button under the menu and, below it, the progress text; under "Done
// importing games", in red, each failure of the import in a user's words (up
// to ErrorLines::kKeptLines, then "and {} more lines on standard error"), in
// an area of its own that fills the rest of the panel and scrolls alone. The
// button stays in its place whatever is shown under it. A click on the active
// button writes config.toml (a failure is printed and the import starts
// anyway) and starts an import.
void import_bar(UiApp& app);

// A spinner followed by `text`.
void import_status_row(std::string_view text);

}  // namespace kelpo::ui
