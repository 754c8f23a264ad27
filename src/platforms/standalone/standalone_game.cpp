/*
 * Turns a found game into a shortcut record, flattens the scans' maps into vectors, and orders
 * games and candidates by lower-cased name, then lower-cased executable path. The sorts build each
 * record's key once, sort key–index pairs, then move the records into a new vector in that order;
 * the comparison functions instead rebuild both keys on every call.
 */
#include "platforms/standalone/standalone_game.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "core/text.h"

namespace kelpo {

namespace fs = std::filesystem;

namespace {

// std::string orders through char_traits<char>, which compares bytes as
// unsigned values: exactly the order of UTF-8 byte strings, a proper prefix
// first.
using SortKey = std::pair<std::string, std::string>;

// For example, "Doom" and "doom" tie on the name, so their lower-cased executable paths decide.
SortKey sort_key(std::string_view name, const fs::path& executable) {
  return {lower_case(name), lower_case(path_text(executable))};
}

// Sorts by precomputed keys; the index breaks ties, which keeps the order of
// equal entries as a stable sort does.
template <typename Record, typename KeyOf>
void sort_by_key(std::vector<Record>& records, KeyOf key_of) {
  std::vector<std::pair<SortKey, std::size_t>> keys;
  keys.reserve(records.size());
  // The index in each pair makes every key unique, so equal keys keep their input order.
  for (std::size_t i = 0; i < records.size(); ++i) keys.emplace_back(key_of(records[i]), i);
  std::ranges::sort(keys);
  std::vector<Record> sorted;
  sorted.reserve(records.size());
  // Moves out of the originals, which are left moved-from until the vector is replaced below.
  for (const auto& [key, index] : keys) sorted.push_back(std::move(records[index]));
  records = std::move(sorted);
}

}  // namespace

ShortcutRecord StandaloneGame::to_shortcut() && {
  const std::string exe = fmt::format("\"{}\"", path_text(executable));
  // A bare file name has no parent path, so its start folder stays empty and unquoted.
  const std::string start_dir =
      executable.has_parent_path() ? fmt::format("\"{}\"", path_text(executable.parent_path())) : "";
  const std::string icon = path_text(executable);
  ShortcutRecord record = to_shortcut_record(make_shortcut("0", name, exe, start_dir, icon, "", ""));
  // This assignment replaces any tags that to_shortcut_record set.
  record.tags = {"Standalone", "Ready TO Play", "Installed"};
  return record;
}

std::vector<StandaloneGame> gather_found_games(FoundGames found) {
  std::vector<StandaloneGame> games;
  games.reserve(found.size());
  // The order follows the unordered map, so callers sort afterwards.
  for (auto& [folder, entry] : found) games.push_back(std::move(entry.game));
  return games;
}

std::vector<StandaloneCandidate> gather_found_candidates(FoundCandidates found) {
  std::vector<StandaloneCandidate> candidates;
  candidates.reserve(found.size());
  for (auto& [executable, candidate] : found) candidates.push_back(std::move(candidate));
  return candidates;
}

bool compare_standalone_games(const StandaloneGame& a, const StandaloneGame& b) {
  return sort_key(a.name, a.executable) < sort_key(b.name, b.executable);
}

bool compare_standalone_candidates(const StandaloneCandidate& a, const StandaloneCandidate& b) {
  return sort_key(a.name, a.executable) < sort_key(b.name, b.executable);
}

void sort_standalone_games(std::vector<StandaloneGame>& games) {
  sort_by_key(games, [](const StandaloneGame& g) { return sort_key(g.name, g.executable); });
}

void sort_standalone_candidates(std::vector<StandaloneCandidate>& candidates) {
  sort_by_key(candidates,
              [](const StandaloneCandidate& c) { return sort_key(c.name, c.executable); });
}

}  // namespace kelpo
