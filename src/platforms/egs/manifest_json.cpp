/*
 * Reads an Epic manifest's JSON in one on-demand pass and yields a ManifestItem, or nothing
 * whenever the strict reader might decide otherwise. read_plain_manifest walks the top object's
 * members and maps each key to a Field through field_of. It refuses a field seen twice by way of a
 * bitset, fills the item with read_field, and checks unknown members whole with is_valid_value.
 * After the walk it requires every field of kRequired and that nothing but white space follows the
 * object.
 */
#include "platforms/egs/manifest_json.h"

#include <simdjson.h>

#include <array>
#include <bitset>
#include <string>
#include <utility>

#include "core/text.h"

namespace kelpo {

namespace {

namespace od = simdjson::ondemand;

// Index of each item field in read_plain_manifest's bitset, in ManifestItem's field order; count
// sizes the bitset to twelve and marks a key that no field owns.
enum class Field : std::size_t {
  launch_executable,
  manifest_location,
  display_name,
  install_location,
  app_name,
  catalog_namespace,
  catalog_item_id,
  is_managed,
  expected_dlc,
  safe_launch,
  launcher_path,
  compat_folder,
  count,  // none of the fields
};

// Every key of every field, as the strict reader's record of the item names
// them (manifest_item.cpp).
constexpr std::array<std::pair<std::string_view, Field>, 21> kKeys = {{
    {"launch_executable", Field::launch_executable}, {"LaunchExecutable", Field::launch_executable},
    {"manifest_location", Field::manifest_location}, {"ManifestLocation", Field::manifest_location},
    {"display_name", Field::display_name},           {"DisplayName", Field::display_name},
    {"install_location", Field::install_location},   {"InstallLocation", Field::install_location},
    {"app_name", Field::app_name},                   {"AppName", Field::app_name},
    {"catalog_namespace", Field::catalog_namespace}, {"CatalogNamespace", Field::catalog_namespace},
    {"catalog_item_id", Field::catalog_item_id},     {"CatalogItemId", Field::catalog_item_id},
    {"is_managed", Field::is_managed},               {"bIsManaged", Field::is_managed},
    {"expected_dlc", Field::expected_dlc},           {"ExpectingDLCInstalled", Field::expected_dlc},
    {"safe_launch", Field::safe_launch},             {"launcher_path", Field::launcher_path},
    {"compat_folder", Field::compat_folder},
}};

// The eight fields the strict record marks required; safe_launch, expected_dlc, launcher_path and
// compat_folder may be absent, leaving false or an empty optional.
constexpr Field kRequired[] = {
    Field::launch_executable, Field::manifest_location, Field::display_name, Field::install_location,
    Field::app_name,          Field::catalog_namespace, Field::catalog_item_id, Field::is_managed,
};

// The strict reader refuses the 128th nested container; this one leaves
// anything near that to it.
constexpr int kMaxDepth = 64;

// Linear search of the 21 keys with exact, case-sensitive comparison, so "appname" maps to count
// and is skipped as an unknown member.
Field field_of(std::string_view key) {
  for (const auto& [name, field] : kKeys) {
    if (name == key) return field;
  }
  return Field::count;
}

// simdjson's get returns an error code that is zero on success, hence the negation; a failed type
// query counts as the wrong type.
bool is_type(od::value& value, od::json_type wanted) {
  od::json_type type;
  return !value.type().get(type) && type == wanted;
}

// A string value, its escapes decoded. Text that decodes to something other
// than well-formed UTF-8 (a lone surrogate escape) is left to the strict
// reader.
bool read_text(od::value& value, std::string& out) {
  std::string_view text;
  if (!is_type(value, od::json_type::string) || value.get_string().get(text)) return false;
  if (!simdjson::validate_utf8(text.data(), text.size())) return false;
  out.assign(text);
  return true;
}

bool read_flag(od::value& value, bool& out) {
  return is_type(value, od::json_type::boolean) && !value.get_bool().get(out);
}

// The key has its escapes decoded, so an escaped spelling of "AppName" still finds its field; a
// key that is not valid UTF-8 refuses the text.
bool read_key(od::field& member, std::string_view& key) {
  return !member.unescaped_key().get(key) && simdjson::validate_utf8(key.data(), key.size());
}

// A member the item does not use is skipped, but only once it has been
// read whole: the strict reader refuses a text with a fault anywhere.
bool is_valid_value(od::value& value, int depth) {
  od::json_type type;
  if (value.type().get(type)) return false;
  switch (type) {
    case od::json_type::object: {
      od::object object;
      // read_plain_manifest starts a member value at depth 2, with the top object at depth 1, so a
      // container met at depth 64 refuses the text.
      if (depth >= kMaxDepth || value.get_object().get(object)) return false;
      for (auto element : object) {
        od::field member;
        std::string_view key;
        // The unused key is still read and checked, because a bad key anywhere fails the strict
        // reader too.
        if (std::move(element).get(member) || !read_key(member, key)) return false;
        if (!is_valid_value(member.value(), depth + 1)) return false;
      }
      return true;
    }
    case od::json_type::array: {
      od::array array;
      if (depth >= kMaxDepth || value.get_array().get(array)) return false;
      for (auto element : array) {
        od::value inner;
        if (std::move(element).get(inner) || !is_valid_value(inner, depth + 1)) return false;
      }
      return true;
    }
    case od::json_type::number: {
      od::number number;
      // Parsing the number is what finds a malformed one; its value is dropped.
      return !value.get_number().get(number);
    }
    case od::json_type::string: {
      std::string ignored;
      return read_text(value, ignored);
    }
    case od::json_type::boolean: {
      bool ignored = false;
      return read_flag(value, ignored);
    }
    case od::json_type::null: {
      bool is_null = false;
      return !value.is_null().get(is_null) && is_null;
    }
  }
  return false;
}

// ExpectingDLCInstalled: names to booleans; of a name given twice the first
// stays, as in the strict reader's map.
bool read_dlc(od::value& value, std::map<std::string, bool>& out) {
  od::object object;
  if (!is_type(value, od::json_type::object) || value.get_object().get(object)) return false;
  for (auto element : object) {
    od::field member;
    std::string_view key;
    bool flag = false;
    // Every value must be a boolean; one string value refuses the whole manifest.
    if (std::move(element).get(member) || !read_key(member, key) || !read_flag(member.value(), flag)) return false;
    out.emplace(std::string(key), flag);
  }
  return true;
}

// The text becomes a path through path_from_text, as the strict reader's path decoder does.
bool read_path(od::value& value, std::optional<std::filesystem::path>& out) {
  std::string text;
  if (!read_text(value, text)) return false;
  out = path_from_text(text);
  return true;
}

bool read_field(Field field, od::value& value, ManifestItem& item) {
  switch (field) {
    case Field::launch_executable: return read_text(value, item.launch_executable);
    case Field::manifest_location: return read_text(value, item.manifest_location);
    case Field::display_name: return read_text(value, item.display_name);
    case Field::install_location: return read_text(value, item.install_location);
    case Field::app_name: return read_text(value, item.app_name);
    case Field::catalog_namespace: return read_text(value, item.catalog_namespace);
    case Field::catalog_item_id: return read_text(value, item.catalog_item_id);
    case Field::is_managed: return read_flag(value, item.is_managed);
    // emplace makes the map present before its members are read, so an empty object gives an empty
    // map, which to_shortcut treats like an absent one.
    case Field::expected_dlc: return read_dlc(value, item.expected_dlc.emplace());
    case Field::safe_launch: return read_flag(value, item.safe_launch);
    case Field::launcher_path: return read_path(value, item.launcher_path);
    case Field::compat_folder: return read_path(value, item.compat_folder);
    // Not reached from read_plain_manifest, which skips unknown keys before calling.
    case Field::count: break;
  }
  return false;
}

}  // namespace

std::optional<ManifestItem> read_plain_manifest(std::string_view json) {
  // The on-demand parser needs padding past the text's end, so the text is copied into a padded
  // buffer.
  const simdjson::padded_string padded(json);
  od::parser parser;
  od::document document;
  od::object object;
  // The top value must be an object; the array form is left to the strict reader.
  if (parser.iterate(padded).get(document) || document.get_object().get(object)) return std::nullopt;

  ManifestItem item;
  std::bitset<static_cast<std::size_t>(Field::count)> seen;
  for (auto element : object) {
    od::field member;
    std::string_view key;
    if (std::move(element).get(member) || !read_key(member, key)) return std::nullopt;
    od::value& value = member.value();
    const Field field = field_of(key);
    if (field == Field::count) {
      if (!is_valid_value(value, 2)) return std::nullopt;
      continue;
    }
    const auto index = static_cast<std::size_t>(field);
    // A key and its alias share one bit, so "DisplayName" after "display_name" refuses as a
    // duplicate.
    if (seen[index] || !read_field(field, value, item)) return std::nullopt;
    seen.set(index);
  }
  // A missing required field refuses, and the strict reader then words the error.
  for (Field field : kRequired) {
    if (!seen[static_cast<std::size_t>(field)]) return std::nullopt;
  }
  // Anything after the object: the location is an error only at the end.
  if (!document.current_location().error()) return std::nullopt;
  return item;
}

}  // namespace kelpo
