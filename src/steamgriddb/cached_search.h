// CachedSearch: which SteamGridDB game each shortcut is, remembered under the
// shortcut's app id in memory and in cache.json.
//
// A lookup of an app id that is not cached searches the service for the
// shortcut's name and keeps the first hit's game id; a cached id is returned
// without searching and without comparing names, so a correction the user
// made on the Images page sticks. Entries are only added or replaced.
//
// cache.json is one compact JSON object, {"<app id>":["<name>",<game id>],...},
// written whole through the safe write. A missing, unreadable or malformed
// file reads as an empty cache, silently; the next save replaces it.
//
// Several caches may be alive at once (a "download all" runs while the user
// corrects a game on the Images page), each loaded at its own time. A save
// therefore reads the file again and merges: entries set by hand in this
// cache replace what the file holds, entries this cache found by searching
// only fill app ids the file lacks, and the rest of the file is kept. So a
// correction saved by another cache is never overwritten by an older copy.
// Saves within the process take turns.
//
// Lookups from many threads at once share one cache: the map sits behind a
// reader-writer lock that is never held while the network is waited on. The
// cache holds a reference to the client, which must outlive it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/error_lines.h"
#include "steamgriddb_client/client.h"

namespace kelpo {

class CachedSearch {
 public:
  // Loads `file` (normally cache_file_path()). Never fails and prints nothing.
  CachedSearch(const SteamGridDbClient& client, std::filesystem::path file);
  CachedSearch(const CachedSearch&) = delete;
  CachedSearch& operator=(const CachedSearch&) = delete;

  // Merges the file's current entries with this cache's own (see above),
  // writes the result and keeps it as this cache's map. On failure prints
  // "Failed saving searchmap : {}" (the report's detailed form) on standard
  // error, through `errors` (see print_error_line); the map stays as it is.
  void save(ErrorLines* errors = nullptr);

  // Stores (name, game id) under the app id, replacing any entry, then saves.
  void set_game_id(std::uint32_t app_id, std::string name, std::uint64_t game_id);

  // The cached game id of the app id; else prints "Searching for {name}",
  // searches, and stores and returns the first hit's id. No hit gives nothing
  // and stores nothing; a failed search gives its error and stores nothing.
  // A new entry is in memory only until the next save.
  ClientResult<std::optional<std::uint64_t>> find_game_id(std::uint32_t app_id,
                                                          std::string_view name);

  // The cached (name, game id) of the app id, without searching.
  std::optional<std::pair<std::string, std::uint64_t>> entry(std::uint32_t app_id) const;

  // The file's text for the current map: compact, members in the map's order.
  std::string to_json() const;

 private:
  void store(std::uint32_t app_id, std::string name, std::uint64_t game_id, bool by_hand);

  const SteamGridDbClient& client_;
  std::filesystem::path file_;
  mutable std::shared_mutex mutex_;
  std::unordered_map<std::uint32_t, std::pair<std::string, std::uint64_t>> map_;
  std::unordered_set<std::uint32_t> set_by_hand_;  // since loading
  std::unordered_set<std::uint32_t> searched_;     // since loading
};

// Parses cache.json's text; nothing when it is not exactly the expected shape
// (an object of decimal u32 names, each holding [string, non-negative integer]).
// The later of two equal app ids wins.
std::optional<std::unordered_map<std::uint32_t, std::pair<std::string, std::uint64_t>>>
parse_search_cache(std::string_view text);

}  // namespace kelpo
