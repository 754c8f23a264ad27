#include "platforms/standalone/scanner.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "core/text.h"
#include "os/path_identity.h"
#include "platforms/standalone/executable_names.h"

namespace kelpo {

namespace fs = std::filesystem;

namespace {

// The key of a file or folder in the scans' maps: its resolved path, so that
// one reached through two overlapping roots counts once; the path as found
// when it cannot be resolved.
fs::path resolved_or_as_found(const fs::path& path) {
  std::error_code error;
  fs::path canonical = os::canonical_path(path, error);
  return error ? path : canonical;
}

// Folders between `game_folder` and `folder`, which lies at or below it.
std::size_t folders_below(const fs::path& game_folder, const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(folder.begin(), folder.end()) -
                                  std::distance(game_folder.begin(), game_folder.end()));
}

// True when `a` replaces `b` as a folder's game: nearer to the game folder,
// then the smaller lower-cased path text; on a full tie the earlier stays.
bool wins_over(const FoundGame& a, const FoundGame& b) {
  if (a.depth != b.depth) return a.depth < b.depth;
  return lower_case(path_text(a.game.executable)) < lower_case(path_text(b.game.executable));
}

// True when `path`'s components begin with all of `folder`'s.
bool lies_inside(const fs::path& path, const fs::path& folder) {
  auto [folder_end, path_at] = std::ranges::mismatch(folder, path);
  return folder_end == folder.end();
}

bool is_existing_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);  // links followed
}

// Whether a selected executable may be imported: an existing program, inside
// one of the folders the user chose (resolved now, so a link cannot lead out
// of them).
bool is_usable_selection(const fs::path& executable, const std::vector<fs::path>& walked_roots) {
  if (!is_existing_file(executable) || !is_candidate_executable(executable)) return false;
  std::error_code error;
  const fs::path resolved = os::canonical_path(executable, error);
  if (error) return false;
  return std::ranges::any_of(walked_roots, [&](const fs::path& root) {
    std::error_code root_error;
    const fs::path resolved_root = os::canonical_path(root, root_error);
    return !root_error && lies_inside(resolved, resolved_root);
  });
}

void apply_selections(const std::vector<std::string>& selected_executables,
                      const std::vector<fs::path>& walked_roots, FoundGames& found) {
  for (const std::string& entry : selected_executables) {
    const std::string_view trimmed = trim_white_space(entry);
    const fs::path executable = path_from_text(trimmed);
    if (trimmed.empty() || !is_usable_selection(executable, walked_roots)) {
      fmt::print(stderr, "Selected standalone executable is unavailable: {}\n", trimmed);
      continue;
    }
    std::optional<GameFolder> guess = guess_game_folder(executable);
    if (!guess) continue;
    found.insert_or_assign(resolved_or_as_found(guess->folder),
                           FoundGame{StandaloneGame{std::move(guess->name), executable}, 0});
  }
}

}  // namespace

Result<std::vector<StandaloneGame>> scan_standalone_for_import(
    const std::vector<std::string>& scan_directories,
    const std::vector<std::string>& selected_executables, const WalkSystem& system) {
  FoundGames found;
  auto action = [&](const fs::path& scan_root, const fs::path& executable, const std::string& stem) {
    std::optional<GameFolder> match = find_matching_ancestor(scan_root, executable, stem);
    if (!match) return;  // it may still come in as a selected executable
    FoundGame entry{StandaloneGame{std::move(match->name), executable},
                    folders_below(match->folder, executable.parent_path())};
    auto [at, inserted] = found.try_emplace(resolved_or_as_found(match->folder), entry);
    if (!inserted && wins_over(entry, at->second)) at->second = std::move(entry);
  };
  auto walked = walk_scan_directories(scan_directories, action, system);
  if (!walked) return std::unexpected(std::move(walked).error());
  apply_selections(selected_executables, *walked, found);

  std::vector<StandaloneGame> games = gather_found_games(std::move(found));
  sort_standalone_games(games);
  return games;
}

Result<std::vector<StandaloneCandidate>> scan_standalone_candidates(
    const std::vector<std::string>& scan_directories, const WalkSystem& system) {
  FoundCandidates found;
  auto action = [&](const fs::path& scan_root, const fs::path& executable, const std::string& stem) {
    if (find_matching_ancestor(scan_root, executable, stem)) return;  // the import takes it
    std::optional<GameFolder> guess = guess_game_folder(executable);
    if (!guess) return;
    found.insert_or_assign(resolved_or_as_found(executable),
                           StandaloneCandidate{std::move(guess->name), std::move(guess->folder),
                                               executable});
  };
  auto walked = walk_scan_directories(scan_directories, action, system);
  if (!walked) return std::unexpected(std::move(walked).error());

  std::vector<StandaloneCandidate> candidates = gather_found_candidates(std::move(found));
  sort_standalone_candidates(candidates);
  return candidates;
}

std::vector<std::string> candidate_executables(
    const std::vector<const StandaloneCandidate*>& candidates) {
  std::vector<std::string> texts;
  texts.reserve(candidates.size());
  for (const StandaloneCandidate* candidate : candidates) texts.push_back(path_text(candidate->executable));
  return texts;
}

}  // namespace kelpo
