// The records of the standalone scanner and what is done with them: a game
// found for the import becomes a shortcut, and both scans order their lists
// the same way.
//
// Plain values; every function is pure and may run on any thread.
#pragma once

#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "shortcuts_vdf/shortcut.h"

namespace kelpo {

// One game found for the import.
struct StandaloneGame {
  // The game folder's name as written on disk, or the executable's stem when
  // the folder is a drive root.
  std::string name;
  // The program that starts the game: the path as the walk found it (scan
  // root joined with the path below it), or a selected executable's text.
  std::filesystem::path executable;

  // The shortcut that starts `executable` in its own folder: exe and start
  // folder always in double quotes (the app id is taken over the quoted
  // text, so it must never vary with blanks), the bare path as icon, and the
  // tags "Standalone", "Ready TO Play", "Installed". Never fails.
  ShortcutRecord to_shortcut() &&;

  bool operator==(const StandaloneGame&) const = default;
};

// One executable whose name matches no folder above it, with the folder that
// it presumably belongs to, for the user to pick by hand.
struct StandaloneCandidate {
  std::string name;                    // the guessed game's name
  std::filesystem::path game_folder;   // the guessed game folder
  std::filesystem::path executable;    // as the walk found it

  bool operator==(const StandaloneCandidate&) const = default;
};

struct PathHash {
  std::size_t operator()(const std::filesystem::path& path) const {
    return std::filesystem::hash_value(path);
  }
};

// One game folder's entry in the import scan's working map.
struct FoundGame {
  StandaloneGame game;
  // Folders between the game folder and the executable's folder.
  std::size_t depth = 0;
};

// The import scan's map: canonical game folder -> its game.
using FoundGames = std::unordered_map<std::filesystem::path, FoundGame, PathHash>;
// The candidate scan's map: canonical executable -> its candidate.
using FoundCandidates = std::unordered_map<std::filesystem::path, StandaloneCandidate, PathHash>;

// The map's games, keys and depths dropped, in the map's (meaningless) order.
std::vector<StandaloneGame> gather_found_games(FoundGames found);
std::vector<StandaloneCandidate> gather_found_candidates(FoundCandidates found);

// The scans' order: the full lower-case forms of the names as UTF-8 bytes,
// then those of the executables' path texts. True when `a` sorts first.
bool compare_standalone_games(const StandaloneGame& a, const StandaloneGame& b);
bool compare_standalone_candidates(const StandaloneCandidate& a, const StandaloneCandidate& b);

// Stable sorts by the orders above; each text is lower-cased once.
void sort_standalone_games(std::vector<StandaloneGame>& games);
void sort_standalone_candidates(std::vector<StandaloneCandidate>& candidates);

}  // namespace kelpo
