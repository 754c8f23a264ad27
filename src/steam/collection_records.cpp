/*
 * Reads and writes the JSON records of Steam collections: single live or deleted records, a cloud
 * list of [entry key, record] pairs, and a map of vdf collections keyed by id. Every text goes
 * first through parse_json, which refuses NUL bytes, a leading byte-order mark, nesting 128 deep
 * or deeper and repeated member names. The from_json readers then fill a struct through
 * read_members, taking members by name or values by position, and each typed reader's error names
 * the member at fault. Writers build ordered_json objects and dump them compactly. For an
 * unchanged cloud entry, the writer reuses the record text that was kept when it was read.
 */
#include "steam/collection_records.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <array>
#include <unordered_set>

#include "core/text.h"

namespace kelpo {
namespace {

// Keeps member order, so records read from Steam go back as they came.
using Json = nlohmann::ordered_json;

// The reader's message without the library's "[json.exception...] " tag.
std::string json_error_text(const Json::exception& error) {
  // nlohmann messages look like "[json.exception.parse_error.101] parse error ...", so everything
  // up to and including the first "] " is dropped; a message without "] " is kept whole.
  std::string_view text = error.what();
  if (text.starts_with("[json.exception.")) {
    const size_t end = text.find("] ");
    if (end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

// Containers nested this deep fail the text: writing a record back walks
// its members recursively, and a file nested a million levels deep must not
// overflow the stack.
constexpr int kMaxNesting = 128;

// Parses one JSON value filling the whole text (surrounding white space
// allowed). The DOM keeps only one of two members with the same name, so
// repeated names are caught while parsing and fail the text.
Result<Json> parse_json(std::string_view text) {
  // The parser takes a NUL byte for the end of the input and skips a UTF-8
  // byte-order mark; neither belongs in a JSON text, and whatever followed a
  // NUL would be lost when the list is written back.
  if (const size_t nul = text.find('\0'); nul != std::string_view::npos) {
    // The offset counts bytes from the start of the text, so the caller can locate the byte.
    return fail(fmt::format("unexpected NUL byte at offset {}", nul));
  }
  if (text.starts_with(kUtf8ByteOrderMark)) return fail("unexpected byte-order mark at offset 0");
  // Holds one set of member names for each object still open, innermost last. Arrays push no set,
  // so a key always belongs to the set at the back.
  std::vector<std::unordered_set<std::string>> open_objects;
  // Only the first repeated name is kept, so the message names the earliest one.
  std::optional<std::string> repeated;
  bool too_deep = false;
  auto watch_members = [&](int depth, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start:
        if (depth + 1 >= kMaxNesting) {
          // Dropped from the tree at once (the parser then reports no end
          // event for it); the text fails below.
          too_deep = true;
          return false;
        }
        // Arrays have no keys, so only objects get a set.
        if (event == Json::parse_event_t::object_start) open_objects.emplace_back();
        break;
      case Json::parse_event_t::key:
        // A false .second means this object already has the name. The !repeated test keeps the
        // first duplicate found and ignores later ones.
        if (!open_objects.empty() && !open_objects.back().insert(parsed.get<std::string>()).second &&
            !repeated) {
          repeated = parsed.get<std::string>();
        }
        break;
      case Json::parse_event_t::object_end:
        // The emptiness check keeps the pop from running on an empty vector.
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      default:
        break;
    }
    return true;
  };
  try {
    Json value = Json::parse(text.begin(), text.end(), watch_members);
    // Depth is checked before duplicates, so a text with both faults is reported as too deep.
    if (too_deep) return fail(fmt::format("containers nested {} deep or deeper", kMaxNesting));
    if (repeated) return fail(fmt::format("duplicate member {:?}", *repeated));
    return value;
  } catch (const Json::exception& error) {
    // Syntax errors, truncated input and trailing content all arrive here as exceptions.
    return fail(json_error_text(error));
  }
}

// Writes with no indentation and leaves non-ASCII characters as they are. Ill-formed UTF-8 is
// written as U+FFFD instead of throwing, so writing never fails.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string describe(const Json& value) {
  // Numbers and booleans show their value, e.g. -5 gives "number -5" and true gives "boolean
  // true"; strings, arrays, objects and null show only their type name, so string contents never
  // appear in a message.
  if (value.is_number() || value.is_boolean()) return fmt::format("{} {}", value.type_name(), dump(value));
  return value.type_name();
}

Status type_error(std::string_view member, std::string_view expected, const Json& found) {
  // E.g. member "timestamp": expected a non-negative integer, found number -5.
  return fail(fmt::format("member {:?}: expected {}, found {}", member, expected, describe(found)));
}

Status read_text(const Json& value, std::string_view member, std::string& out) {
  if (!value.is_string()) return type_error(member, "a string", value);
  // On a type error `out` is left untouched.
  out = value.get<std::string>();
  return {};
}

Status read_optional_text(const Json& value, std::string_view member, std::optional<std::string>& out) {
  // Null reads as the member being absent. The writers then leave the member out entirely, so a
  // null comes back as a missing member.
  if (value.is_null()) {
    out.reset();
    return {};
  }
  if (!value.is_string()) return type_error(member, "a string or null", value);
  out = value.get<std::string>();
  return {};
}

// The parser keeps every integer written without a minus sign as unsigned;
// a signed one had a minus sign, "-0" included, and is refused like any
// negative number.
Status read_u64(const Json& value, std::string_view member, std::uint64_t& out) {
  // Floats such as 1.0 are not unsigned integers and are refused too.
  if (value.is_number_unsigned()) {
    out = value.get<std::uint64_t>();
    return {};
  }
  return type_error(member, "a non-negative integer", value);
}

Status read_bool(const Json& value, std::string_view member, bool& out) {
  if (!value.is_boolean()) return type_error(member, "true or false", value);
  out = value.get<bool>();
  return {};
}

Status read_u64_list(const Json& value, std::string_view member, std::vector<std::uint64_t>& out) {
  if (!value.is_array()) return type_error(member, "an array of non-negative integers", value);
  // Cleared first so the list holds only this array's values. If an element fails, the list is
  // left partly filled.
  out.clear();
  out.reserve(value.size());
  for (const Json& element : value) {
    std::uint64_t number = 0;
    // The error names the list's member, not the position of the failing element.
    if (auto status = read_u64(element, member, number); !status) return status;
    out.push_back(number);
  }
  return {};
}

// Names are matched exactly, case included. `required` is checked only for records given as
// objects, since the array form must supply every value anyway.
struct Member {
  std::string_view name;
  bool required;
};

// Reads a record given as an object (members by name) or as an array of all
// its members' values in order; `assign(i, value)` reads member i.
template <size_t N, typename Assign>
Status read_members(const Json& record, const std::array<Member, N>& members, Assign&& assign) {
  if (record.is_object()) {
    std::array<bool, N> seen{};
    for (auto it = record.begin(); it != record.end(); ++it) {
      // Unknown members are skipped. parse_json has already refused repeated names, so each member
      // is assigned at most once.
      for (size_t i = 0; i < N; ++i) {
        if (it.key() == members[i].name) {
          seen[i] = true;
          if (auto status = assign(i, it.value()); !status) return status;
          break;
        }
      }
    }
    // Type errors return from inside the loop above, so they are reported before any missing
    // member.
    for (size_t i = 0; i < N; ++i) {
      if (members[i].required && !seen[i]) return fail(fmt::format("missing member {:?}", members[i].name));
    }
    return {};
  }
  if (record.is_array()) {
    // The array form must carry all N values, optional ones included: a live record needs 6 values
    // and a deleted one 4.
    if (record.size() != N) {
      return fail(fmt::format("expected an array of {} values, found {}", N, record.size()));
    }
    for (size_t i = 0; i < N; ++i) {
      // Positional values go through the same readers, so an optional member given as null in an
      // array also reads as absent.
      if (auto status = assign(i, record[i]); !status) return status;
    }
    return {};
  }
  return fail(fmt::format("expected an object or an array, found {}", describe(record)));
}

// The position in this array is both the array-form index and the case number in actual_from_json;
// the two must change together.
constexpr std::array<Member, 6> kActualMembers{{{"key", true},
                                                {"timestamp", true},
                                                {"value", true},
                                                {"conflictResolutionMethod", false},
                                                {"strMethodId", false},
                                                {"version", false}}};
constexpr std::array<Member, 4> kDeletedMembers{
    {{"key", true}, {"timestamp", true}, {"is_deleted", true}, {"version", true}}};
constexpr std::array<Member, 3> kVdfMembers{{{"id", true}, {"added", true}, {"removed", true}}};

Result<ActualSteamCollection> actual_from_json(const Json& record) {
  ActualSteamCollection out;
  auto status = read_members(record, kActualMembers, [&](size_t i, const Json& value) -> Status {
    const std::string_view name = kActualMembers[i].name;
    // The default case covers index 5, "version".
    switch (i) {
      case 0: return read_text(value, name, out.key);
      case 1: return read_u64(value, name, out.timestamp);
      case 2: return read_text(value, name, out.value);
      case 3: return read_optional_text(value, name, out.conflict_resolution_method);
      case 4: return read_optional_text(value, name, out.str_method_id);
      default: return read_optional_text(value, name, out.version);
    }
  });
  if (!status) return std::unexpected(std::move(status.error()));
  return out;
}

Result<DeletedCollection> deleted_from_json(const Json& record) {
  DeletedCollection out;
  auto status = read_members(record, kDeletedMembers, [&](size_t i, const Json& value) -> Status {
    const std::string_view name = kDeletedMembers[i].name;
    switch (i) {
      case 0: return read_text(value, name, out.key);
      case 1: return read_u64(value, name, out.timestamp);
      case 2: return read_bool(value, name, out.is_deleted);
      default: return read_text(value, name, out.version);
    }
  });
  if (!status) return std::unexpected(std::move(status.error()));
  return out;
}

Result<SteamCollection> steam_collection_from_json(const Json& record) {
  // The live form is tried first. An object with key, timestamp, value, is_deleted and version
  // reads as live, with is_deleted skipped as unknown. In array form, 6 values give a live record
  // and 4 give a deleted one.
  auto live = actual_from_json(record);
  if (live) return SteamCollection(std::move(*live));
  auto deleted = deleted_from_json(record);
  if (deleted) return SteamCollection(std::move(*deleted));
  // Both errors are quoted, since there is no telling which form was meant.
  return fail(fmt::format("neither a live collection ({}) nor a deleted one ({})", live.error().message(),
                          deleted.error().message()));
}

Result<VdfCollection> vdf_from_json(const Json& record) {
  VdfCollection out;
  auto status = read_members(record, kVdfMembers, [&](size_t i, const Json& value) -> Status {
    const std::string_view name = kVdfMembers[i].name;
    switch (i) {
      case 0: return read_text(value, name, out.id);
      case 1: return read_u64_list(value, name, out.added);
      default: return read_u64_list(value, name, out.removed);
    }
  });
  if (!status) return std::unexpected(std::move(status.error()));
  return out;
}

template <typename T, typename FromJson>
Result<T> read_text_as(std::string_view text, FromJson&& from_json) {
  auto json = parse_json(text);
  if (!json) return std::unexpected(std::move(json.error()));
  return from_json(*json);
}

Json actual_to_json(const ActualSteamCollection& collection) {
  Json out = Json::object();
  out["key"] = collection.key;
  out["timestamp"] = collection.timestamp;
  out["value"] = collection.value;
  if (collection.conflict_resolution_method) out["conflictResolutionMethod"] = *collection.conflict_resolution_method;
  if (collection.str_method_id) out["strMethodId"] = *collection.str_method_id;
  if (collection.version) out["version"] = *collection.version;
  return out;
}

Json deleted_to_json(const DeletedCollection& collection) {
  Json out = Json::object();
  out["key"] = collection.key;
  out["timestamp"] = collection.timestamp;
  out["is_deleted"] = collection.is_deleted;
  out["version"] = collection.version;
  return out;
}

Json vdf_to_json(const VdfCollection& collection) {
  Json out = Json::object();
  out["id"] = collection.id;
  out["added"] = collection.added;
  out["removed"] = collection.removed;
  return out;
}

}  // namespace

Result<ActualSteamCollection> read_actual_steam_collection(std::string_view json) {
  return read_text_as<ActualSteamCollection>(json, actual_from_json);
}

Result<DeletedCollection> read_deleted_collection(std::string_view json) {
  return read_text_as<DeletedCollection>(json, deleted_from_json);
}

Result<VdfCollection> read_vdf_collection(std::string_view json) {
  return read_text_as<VdfCollection>(json, vdf_from_json);
}

Result<SteamCollection> read_steam_collection(std::string_view json) {
  return read_text_as<SteamCollection>(json, steam_collection_from_json);
}

Result<CloudCollectionList> read_cloud_collection_list(std::string_view json) {
  auto parsed = parse_json(json);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  if (!parsed->is_array()) {
    return fail(fmt::format("expected an array of [entry key, record] pairs, found {}", describe(*parsed)));
  }
  CloudCollectionList list;
  list.reserve(parsed->size());
  size_t index = 0;
  for (const Json& element : *parsed) {
    // Each element must be exactly a two-element array whose first value is a string; the index in
    // the message counts from 0.
    if (!element.is_array() || element.size() != 2 || !element[0].is_string()) {
      return fail(fmt::format("entry {}: expected an [entry key, record] pair", index));
    }
    auto collection = steam_collection_from_json(element[1]);
    if (!collection) return fail(fmt::format("entry {}: {}", index, collection.error().message()));
    // Keeps the record's compact dump as read; ordered_json preserves member order, so writing the
    // unchanged entry reproduces this text.
    list.push_back(CloudCollectionEntry{element[0].get<std::string>(), std::move(*collection), dump(element[1])});
    ++index;
  }
  return list;
}

Result<VdfCollectionMap> read_vdf_collection_map(std::string_view json) {
  auto parsed = parse_json(json);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  // Members of the top-level object are collection ids; their values must be vdf records.
  if (!parsed->is_object()) return fail(fmt::format("expected an object of collections, found {}", describe(*parsed)));
  VdfCollectionMap map;
  for (auto it = parsed->begin(); it != parsed->end(); ++it) {
    auto collection = vdf_from_json(it.value());
    // The error names the failing collection's key.
    if (!collection) return fail(fmt::format("collection {:?}: {}", it.key(), collection.error().message()));
    // Keys cannot repeat here, because parse_json already refused repeated member names.
    map.emplace(it.key(), std::move(*collection));
  }
  return map;
}

std::string write_actual_steam_collection(const ActualSteamCollection& collection) {
  return dump(actual_to_json(collection));
}

std::string write_deleted_collection(const DeletedCollection& collection) {
  return dump(deleted_to_json(collection));
}

std::string write_steam_collection(const SteamCollection& collection) {
  return std::visit(
      [](const auto& record) -> std::string {
        // Every alternative other than ActualSteamCollection is written as a deleted record.
        if constexpr (std::is_same_v<std::decay_t<decltype(record)>, ActualSteamCollection>) {
          return write_actual_steam_collection(record);
        } else {
          return write_deleted_collection(record);
        }
      },
      collection);
}

// Members are written in the order id, name, added, removed.
std::string write_collection_value(const CollectionValue& value) {
  Json out = Json::object();
  out["id"] = value.id;
  out["name"] = value.name;
  out["added"] = value.added;
  out["removed"] = value.removed;
  return dump(out);
}

std::string write_vdf_collection(const VdfCollection& collection) { return dump(vdf_to_json(collection)); }

std::string write_cloud_collection_list(const CloudCollectionList& list) {
  // The list is built by hand, not as a Json array, so each entry's kept text can be spliced in as
  // is without reparsing.
  std::string out = "[";
  for (size_t i = 0; i < list.size(); ++i) {
    const CloudCollectionEntry& entry = list[i];
    if (i > 0) out += ',';
    out += '[';
    // The key is run through dump so that its quotes and escapes are valid JSON.
    out += dump(Json(entry.entry_key));
    out += ',';
    // A non-empty json_as_read wins over the collection. A caller that changes an entry must clear
    // that text, or the old record is written; a new entry with empty text is written from its
    // fields.
    out += entry.json_as_read.empty() ? write_steam_collection(entry.collection) : entry.json_as_read;
    out += ']';
  }
  out += ']';
  return out;
}

std::string write_vdf_collection_map(const VdfCollectionMap& map) {
  Json out = Json::object();
  // Members are appended in the map's own iteration order.
  for (const auto& [id, collection] : map) out[id] = vdf_to_json(collection);
  return dump(out);
}

}  // namespace kelpo
