// The two scans of the standalone source over the folders the user names.
//
// scan_standalone_for_import finds one executable per game folder: an
// executable whose normalised stem equals the normalised name of a folder
// above it (up to the scan root) belongs to the nearest such folder; of
// several, the one nearest to the game folder wins, then the one whose
// lower-cased path text is smaller. The user's selected executables then
// replace or add the game of their guessed folder.
// scan_standalone_candidates lists the executables that match no folder, for
// the user to pick from on the settings panel.
//
// Both read the file system only, print one line on standard error for each
// folder, entry or selection they cannot use, and fail only as a whole (see
// walk_scan_directories). Synchronous; two scans may run at once.
#pragma once

#include <string>
#include <vector>

#include "core/report.h"
#include "platforms/standalone/folder_walk.h"
#include "platforms/standalone/standalone_game.h"

namespace kelpo {

// The games under `scan_directories`, ordered by compare_standalone_games.
// Each entry of `selected_executables`, trimmed, is honoured when it names
// an existing file that passes is_candidate_executable and lies, both paths
// resolved, inside a walked root: it becomes the game of its guessed folder
// (guess_game_folder), replacing what the walk found there. Every other entry
// is printed on standard error as "Selected standalone executable is
// unavailable: {}" and ignored.
Result<std::vector<StandaloneGame>> scan_standalone_for_import(
    const std::vector<std::string>& scan_directories,
    const std::vector<std::string>& selected_executables,
    const WalkSystem& system = real_walk_system());

// The executables under `scan_directories` that match no folder above them,
// once each (keyed by the resolved path), with their guessed game folder and
// name, ordered by compare_standalone_candidates.
Result<std::vector<StandaloneCandidate>> scan_standalone_candidates(
    const std::vector<std::string>& scan_directories,
    const WalkSystem& system = real_walk_system());

// The path text of each candidate's executable, in the given order.
std::vector<std::string> candidate_executables(const std::vector<const StandaloneCandidate*>& candidates);

}  // namespace kelpo
