// Which games an import leaves out, and how the Import Games page takes a
// game out of that list or puts it in.
//
// A game can be known by two app ids: the one its platform gives it, and,
// once the user renamed it, the one Steam computes from the new name. The
// Disconnect page lists whichever id the shortcut in Steam carries, so a
// disconnected renamed game is listed under its new id. The synchronisation
// and the page both decide through this file, so a game the page shows
// ticked is always one the import brings in. Plain values; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "settings/renames.h"
#include "shortcuts_vdf/shortcut.h"

namespace kelpo {

// The app ids a scanned game may carry in Steam.
struct GameAppIds {
  std::uint32_t original = 0;              // as the platform made it
  std::optional<std::uint32_t> renamed;    // after the user's rename, when there is one

  // Calls `listed(app_id)` for each id; true when it answers true for one.
  template <typename Listed>
  bool any_of(const Listed& listed) const {
    return listed(original) || (renamed && listed(*renamed));
  }
};

// The ids of `game` (a record as its platform made it) under `renames`.
GameAppIds game_app_ids(const ShortcutRecord& game, const RenameMap& renames);

// True when an import leaves the game out: either of its ids is in
// `blacklisted_games`.
bool is_left_out(const GameAppIds& ids, std::span<const std::uint32_t> blacklisted_games);

// Takes the game out of the list: every copy of both of its ids goes, so the
// next import brings it in.
void bring_back(const GameAppIds& ids, std::vector<std::uint32_t>& blacklisted_games);

// Leaves the game out of imports from now on, under its platform's id (which
// a later rename does not change).
void leave_out(const GameAppIds& ids, std::vector<std::uint32_t>& blacklisted_games);

}  // namespace kelpo
