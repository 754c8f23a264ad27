// How the Xbox scan names a package as a game. The lookups are tried in
// order and the first that succeeds names the shortcut; their failure texts
// are never shown.
//
// name_from_game_config reads one file; call from any thread.
#pragma once

#include <optional>
#include <string>

#include "core/report.h"
#include "platforms/xbox/app_info.h"

namespace kelpo {

// The display name, when the kind is "Game" or a list holding "Game" (exact);
// else "Not a game type".
Result<std::string> name_from_kind(const AppInfo& app);

// The DefaultDisplayName attribute of the first element, in document order,
// whose local name is "ShellVisuals" (any namespace) in the package's
// "MicrosoftGame.config" (UTF-8 XML). Fails when the file cannot be read, is
// not UTF-8 or not XML, or when there is no such element or its first one has
// no such attribute ("Name not found"). An empty value is a name.
Result<std::string> name_from_game_config(const AppInfo& app);

// The shortcut name of a package: the first of the lookups above that
// succeeds, or nothing.
std::optional<std::string> xbox_game_name(const AppInfo& app);

}  // namespace kelpo
