// The Ubisoft Connect scan: installed games from the launcher's registry keys.
//
// Ubisoft Connect records its install folder under
// HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node\Ubisoft\Launcher, one key per
// installed game under its "Installs" key, and the game's name and icon in the
// game's Windows uninstall entry ("Uplay Install {id}"). The scan reads these
// and the file system's metadata only; it writes nothing and prints nothing.
//
// Runs on a background worker; shares nothing with other threads.
#pragma once

#include <vector>

#include "core/report.h"
#include "platforms/uplay/ubisoft_game.h"

namespace kelpo {

// The installed games, in the registry's order of the "Installs" sub-keys.
// A game is listed when its install key names an existing "InstallDir" and
// its uninstall entry has a "DisplayName"; every other install is skipped
// silently. Fails with the registry's error text when the launcher key or its
// "InstallDir" cannot be read, and with
// "Could not find Ubisoft Connect launcher at path {quoted path}" when upc.exe
// is not in that folder. No "Installs" key means no games, not a failure.
Result<std::vector<UbisoftGame>> scan_ubisoft_games();

}  // namespace kelpo
