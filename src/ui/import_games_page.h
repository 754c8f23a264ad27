// The Import Games page: what every platform's scan found, with a tick per
// game (ticked games are imported) and renaming by a double click.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/platform_scans.h"
#include "settings/renames.h"

namespace kelpo::ui {

// Draws the page. A game is ticked unless the import leaves it out (by its
// own or its renamed app id, sync/left_out.h). A click on a ticked game adds
// its app id to `blacklisted_games`, a click on an unticked one removes both
// ids; a double click opens a name field (keeping the tick as it was);
// "Rename" (or Enter) stores the name, writes renames.json at once and
// prints the outcome; a name left as the field opened with it is no rename:
// nothing is written, and no entry stays that only repeats the game's name.
// A failed write is kept in `rename_error`, shown in red below the list until
// the next rename succeeds.
void import_games_page(std::vector<std::uint32_t>& blacklisted_games,
                       const std::vector<PlatformScan>& platform_scans, RenameMap& renames,
                       std::optional<std::uint32_t>& renaming, std::optional<std::string>& rename_error);

// The row of a scan under way: a spinner and "Finding installed games".
void finding_games_spinner();

}  // namespace kelpo::ui
