// The safe-launch list of the Epic settings: the games the user forced to
// start through the Epic Games Launcher. Each entry names a game by its
// safe_launch_key ("{namespace}-{item id}-{app name}") or by its display
// name; both count, matched exactly, case included.
//
// The settings panel draws one tick box per installed game; these functions
// are everything it decides apart from the drawing, so they are tested
// without a GUI. Pure functions; call them from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platforms/egs/manifest_item.h"

namespace kelpo {

// True when the list names the game by its display name or by its key.
bool is_safe_launch_listed(const std::vector<std::string>& safe_launch, const ManifestItem& item);

// Removes every entry equal to `display_name` or to `key`; the other entries
// keep their order. Used when the user unticks a game, so that neither form
// keeps forcing it.
void remove_safe_launch_entries(std::vector<std::string>& safe_launch,
                                std::string_view display_name, std::string_view key);

// What a click on a game's tick box does: ticking appends the game's key
// (the display name is not unique enough to store); unticking removes both
// forms with remove_safe_launch_entries.
void set_safe_launch(std::vector<std::string>& safe_launch, const ManifestItem& item, bool ticked);

// The title of the panel's collapsible list for `count` entries:
// "Force games to launch through Epic Launcher" for none,
// "One game forced to launch through Epic Launcher" for one,
// "{count} games forced to launch through Epic Launcher" otherwise.
std::string safe_launch_section_title(std::size_t count);

}  // namespace kelpo
