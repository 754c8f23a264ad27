// The Amazon Games scan: the installed games of the launcher's own SQLite
// database "GameInstallInfo.sqlite".
//
// The database belongs to the launcher: it is opened read-only, so the scan
// never creates, changes or locks it for writing. Runs on a scan worker;
// shares nothing, so several scans may run at once.
#pragma once

#include <filesystem>
#include <vector>

#include "core/report.h"
#include "platforms/amazon/amazon_game.h"

namespace kelpo {

// The games of the database's table DbSet whose Installed is 1, in row order,
// each with `launcher` as its launcher path. A row whose Id or ProductTitle is
// NULL is left out. Fails with "failed to process a path" when `database` has
// no Unicode form or holds a NUL, and with SQLite's message and result code
// when the database cannot be opened or read, including an error met in the
// middle of the rows: a shortened list would look complete and make the next
// import remove the missing games' shortcuts.
Result<std::vector<AmazonGame>> read_amazon_games(const std::filesystem::path& database,
                                                  const std::filesystem::path& launcher);

// The whole scan: under LOCALAPPDATA, the database
// "Amazon Games\Data\Games\Sql\GameInstallInfo.sqlite" and the launcher
// "Amazon Games\App\Amazon Games.exe". Fails with "environment variable not
// found" without LOCALAPPDATA, "Amazon GameInstallInfo.sqlite not found at
// {path}" without the database, "Could not find Amazon Games.exe at {path}"
// without the launcher, then as read_amazon_games.
Result<std::vector<AmazonGame>> scan_amazon_games();

}  // namespace kelpo
