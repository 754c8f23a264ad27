// Steam's collection records and their JSON forms.
//
// Steam keeps a user's game collections as a list of [entry key, record]
// pairs; a record is either live (`ActualSteamCollection`) or a tombstone
// (`DeletedCollection`), and the JSON carries no tag saying which. A live
// record holds the collection itself as JSON text in its `value` member
// (`CollectionValue` for our own records). `localconfig.vdf` lists
// collections as a map of `VdfCollection`.
//
// Readers take a JSON text and give the record or a Report; writers give
// compact JSON (no blanks, no line breaks, members in declared order, absent
// optional members left out, non-ASCII characters as UTF-8). Only the
// collections writer uses these records. All functions are pure and
// thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/report.h"

namespace kelpo {

// A live collection. JSON members in this order: key, timestamp, value,
// conflictResolutionMethod, strMethodId, version.
struct ActualSteamCollection {
  std::string key;              // "user-collections." followed by the collection id
  std::uint64_t timestamp = 0;  // seconds since 1970-01-01 00:00 UTC
  std::string value;            // JSON text; Steam's own values are never parsed
  std::optional<std::string> conflict_resolution_method;
  std::optional<std::string> str_method_id;
  std::optional<std::string> version;

  bool operator==(const ActualSteamCollection&) const = default;
};

// A collection that Steam marked as deleted. JSON members in this order:
// key, timestamp, is_deleted, version (all required).
struct DeletedCollection {
  std::string key;
  std::uint64_t timestamp = 0;
  bool is_deleted = true;
  std::string version;

  bool operator==(const DeletedCollection&) const = default;
};

using SteamCollection = std::variant<ActualSteamCollection, DeletedCollection>;

// One [entry key, record] pair of a CloudCollectionList.
struct CloudCollectionEntry {
  std::string entry_key;
  SteamCollection collection;
  // The record's JSON as read, compact. Writing a list writes this text when
  // it is not empty, so that records of Steam and of the user go back with
  // every member they had (unknown ones and `is_deleted` included) and in
  // the form they had; clear it after changing `collection`. Empty for
  // records built here.
  std::string json_as_read;
};

using CloudCollectionList = std::vector<CloudCollectionEntry>;

// The content of a collection, written into `ActualSteamCollection::value`.
struct CollectionValue {
  std::string id;
  std::string name;
  std::vector<std::uint64_t> added;
  std::vector<std::uint64_t> removed;
};

// One collection as `localconfig.vdf` lists it.
struct VdfCollection {
  std::string id;
  std::vector<std::uint64_t> added;
  std::vector<std::uint64_t> removed;

  bool operator==(const VdfCollection&) const = default;
};

// Collections of `localconfig.vdf` by collection id.
using VdfCollectionMap = std::map<std::string, VdfCollection>;

// Record readers. A record is a JSON object whose members are matched by
// exact name (other members are skipped, a member given twice fails), or a
// JSON array of exactly all its members' values in declared order (`null`
// for an absent optional member). Integers must be non-negative (no minus
// sign, not even "-0") and fit in 64 bits; optional members may be missing or
// `null`. Blanks, tabs, line feeds and carriage returns may surround the
// text; anything else before or after the value (a byte-order mark, a NUL
// byte) fails. Texts that repeat a member name anywhere fail, because such a
// record could not be written back as it was; so do containers nested 128
// deep or deeper.
Result<ActualSteamCollection> read_actual_steam_collection(std::string_view json);
Result<DeletedCollection> read_deleted_collection(std::string_view json);
Result<VdfCollection> read_vdf_collection(std::string_view json);

// Reads a live record if the text reads as one, else a deleted record, else
// fails with both reasons. A record with `key`, `timestamp` and `value` is
// live even when it also carries `is_deleted`.
Result<SteamCollection> read_steam_collection(std::string_view json);

// Reads the whole text as one JSON array of [entry key, record] pairs; one
// record that fails fails the list. Each entry keeps its record's JSON in
// `json_as_read`.
Result<CloudCollectionList> read_cloud_collection_list(std::string_view json);

// Reads the whole text as one JSON object mapping ids to VdfCollection.
Result<VdfCollectionMap> read_vdf_collection_map(std::string_view json);

std::string write_actual_steam_collection(const ActualSteamCollection& collection);
std::string write_deleted_collection(const DeletedCollection& collection);
std::string write_steam_collection(const SteamCollection& collection);
std::string write_collection_value(const CollectionValue& value);
std::string write_vdf_collection(const VdfCollection& collection);
// "[" entries separated by "," "]", each entry "[" entry key "," record "]".
std::string write_cloud_collection_list(const CloudCollectionList& list);
std::string write_vdf_collection_map(const VdfCollectionMap& map);

}  // namespace kelpo
