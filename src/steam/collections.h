// Writing one Steam collection per game source into a user's collections.
//
// Steam keeps a user's collections either in the user's file
// userdata/<user id>/config/cloudstorage/cloud-storage-namespace-1.json under
// the Steam folder, or, when that file does not exist, in the local storage
// of Steam's built-in browser (a LevelDB store under LOCALAPPDATA). The
// writer replaces the collections it wrote before (ids beginning "kelpo-")
// with the new ones and keeps every other record exactly as it was read.
// Steam must not be running: it holds its browser store locked, and nothing
// guards the JSON file against Steam writing it at the same time.
//
// The synchronisation run calls `write_collections` once per Steam user, on
// its own thread; no state lasts between calls. Nothing here prints.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <leveldb/db.h>

#include "core/report.h"
#include "settings/settings.h"
#include "steam/collection_records.h"

namespace kelpo {

// One collection to write: its display name (a game source's platform name)
// and the app ids of its shortcuts, in order.
struct NewCollection {
  std::string name;
  std::vector<std::uint64_t> app_ids;
};

// Where a user's collections live.
struct CollectionsPlace {
  // The Steam folder whose userdata folder holds the user (the configured
  // location, else the default one). Absent when it cannot be resolved: the
  // cloud file is then not looked for and the browser store is used.
  std::optional<std::filesystem::path> steam_folder;
  // The folder that LOCALAPPDATA names, under which Steam keeps its browser
  // store. Absent when the variable is unset: the store is then not found.
  std::optional<std::filesystem::path> local_app_data;
};

// The place for the Steam folder of `settings` (its `location`, else the
// folder "Steam" under PROGRAMFILES(X86); absent when neither resolves) and
// the folder that LOCALAPPDATA names. Reads the environment.
CollectionsPlace collections_place(const SteamSettings& settings);

// The origin under which Steam's built-in browser keeps its local storage.
inline constexpr std::string_view kSteamWebOrigin = "https://steamloopback.host";

// "kelpo-" and the unpadded standard Base64 of the name's UTF-8 bytes:
// "Epic" gives "kelpo-RXBpYw". Depends on the name alone.
std::string collection_id(std::string_view name);

// Now in whole seconds since 1970-01-01 00:00 UTC; 0 when the clock stands
// before that instant.
std::uint64_t current_collection_timestamp();

// A new live record for the collection: key "user-collections.<id>", the
// given timestamp, value the compact CollectionValue {id, name, added,
// removed: []}, conflictResolutionMethod "custom", strMethodId
// "union-collections", no version.
ActualSteamCollection make_cloud_collection(std::string_view name, std::span<const std::uint64_t> app_ids,
                                            std::uint64_t timestamp);
// The same with `current_collection_timestamp()`.
ActualSteamCollection make_cloud_collection(std::string_view name, std::span<const std::uint64_t> app_ids);

// True for a live record whose key contains "user-collections.kelpo"
// (deleted records are never ours).
bool is_own_collection(const CloudCollectionEntry& entry);

// Removes our own records; all other entries stay, in their order.
void remove_own_collections(CloudCollectionList& list);

// The browser-store key bytes: "_" origin 0x00, then the storage-encoded
// text "U<user id>-cloud-storage-namespace" followed by `suffix` ("s" for the
// namespace index, "-<number>" for a namespace).
std::string collections_store_key(std::string_view user_id, std::string_view suffix);

// The [namespace number, text] pairs of the user's namespace index in the
// store; empty when the index is missing, empty, or does not read as such an
// array.
std::vector<std::pair<std::int32_t, std::string>> read_cloud_namespaces(leveldb::DB& store,
                                                                        std::string_view user_id);

// Opens Steam's browser store under `local_app_data`
// (Steam/htmlcache/Default/Local Storage/leveldb, else
// Steam/htmlcache/Local Storage/leveldb), taking its lock. Fails with
// "Collections db not found" when there is no such folder, with the lock
// message when another process (Steam) holds the store, with the not-found
// message when the folder holds no store, else with "Failed opening
// collections file: <store message>". Opening never writes into a store
// that it cannot lock, nor into a folder without a store.
Result<std::unique_ptr<leveldb::DB>> open_steam_level_db(const std::optional<std::filesystem::path>& local_app_data);

// Replaces the system's collections of one user with `collections`, all
// stamped with `timestamp`.
// - File road, taken when the Steam folder and the user's cloud file exist:
//   the file is read, our old records removed, the new ones appended, and the
//   list written back compact through the safe-write helper (on failure the
//   file stays as it was).
// - Store road otherwise: namespace 1 (the collections namespace, the one
//   the cloud file mirrors) gets the same treatment when the user's index
//   lists it and the store holds it; it is written in one synced batch, in
//   the encoding it had when every character fits (else UTF-16LE). Every
//   other namespace is neither read nor written. A namespace 1 that cannot be
//   read fails the call before anything is written. The store is closed on
//   every way out.
// Records that are not ours go back exactly as read. `localconfig.vdf` is
// left untouched: Steam takes its collections from cloud storage.
Status write_collections(const CollectionsPlace& place, std::string_view user_id,
                         std::span<const NewCollection> collections, std::uint64_t timestamp);
// The same, except that our collections named in `kept_names` (platforms
// whose scan failed this time) stay exactly as read, in their place, so that
// a platform that could not be scanned keeps its collection.
Status write_collections(const CollectionsPlace& place, std::string_view user_id,
                         std::span<const NewCollection> collections, std::span<const std::string> kept_names,
                         std::uint64_t timestamp);
Status write_collections(const CollectionsPlace& place, std::string_view user_id,
                         std::span<const NewCollection> collections, std::span<const std::string> kept_names);
// The same with `current_collection_timestamp()`, taken before any file or
// store is looked at.
Status write_collections(const CollectionsPlace& place, std::string_view user_id,
                         std::span<const NewCollection> collections);

}  // namespace kelpo
