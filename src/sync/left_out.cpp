/*
 * Works out the one or two app ids a scanned game may carry, and tests, removes or adds them in
 * the left-out list.
 */
#include "sync/left_out.h"

#include <algorithm>

namespace kelpo {

GameAppIds game_app_ids(const ShortcutRecord& game, const RenameMap& renames) {
  GameAppIds ids{game.app_id, std::nullopt};
  const auto rename = renames.find(game.app_id);
  // The lookup uses the platform's id; the new id is computed from the same exe with the new name.
  if (rename != renames.end()) ids.renamed = calculate_app_id(game.exe, rename->second);
  return ids;
}

bool is_left_out(const GameAppIds& ids, std::span<const std::uint32_t> blacklisted_games) {
  return ids.any_of([&](std::uint32_t id) {
    return std::find(blacklisted_games.begin(), blacklisted_games.end(), id) != blacklisted_games.end();
  });
}

void bring_back(const GameAppIds& ids, std::vector<std::uint32_t>& blacklisted_games) {
  // An empty `renamed` equals no id, so then only copies of the original go.
  std::erase_if(blacklisted_games, [&](std::uint32_t id) { return id == ids.original || id == ids.renamed; });
}

void leave_out(const GameAppIds& ids, std::vector<std::uint32_t>& blacklisted_games) {
  // Pushed without a check, so a listed game gains a second copy; bring_back removes every copy.
  blacklisted_games.push_back(ids.original);
}

}  // namespace kelpo
