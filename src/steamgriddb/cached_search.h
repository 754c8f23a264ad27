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
#include <utility>

#include "steamgriddb_client/client.h"

namespace kelpo {

class CachedSearch {
 public:
  // Loads `file` (normally cache_file_path()). Never fails and prints nothing.
  CachedSearch(const SteamGridDbClient& client, std::filesystem::path file);
  CachedSearch(const CachedSearch&) = delete;
  CachedSearch& operator=(const CachedSearch&) = delete;

  // Writes the whole map to the file. On failure prints
  // "Failed saving searchmap : {}" (the report's detailed form) on standard
  // error; the map stays as it is.
  void save() const;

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
  void store(std::uint32_t app_id, std::string name, std::uint64_t game_id);

  const SteamGridDbClient& client_;
  std::filesystem::path file_;
  mutable std::shared_mutex mutex_;
  std::unordered_map<std::uint32_t, std::pair<std::string, std::uint64_t>> map_;
};

// Parses cache.json's text; nothing when it is not exactly the expected shape
// (an object of decimal u32 names, each holding [string, non-negative integer]).
// The later of two equal app ids wins.
std::optional<std::unordered_map<std::uint32_t, std::pair<std::string, std::uint64_t>>>
parse_search_cache(std::string_view text);

}  // namespace kelpo
