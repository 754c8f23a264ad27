/*
 * Turns TOML text, optional settings files and environment variables into one tree and reads the
 * Settings record out of it. Parsing drops a byte-order mark and replaces invalid UTF-8, and its
 * fault reports have every quoted piece of the source removed. An optional file that is absent or
 * unreadable counts as an empty table. merge_settings_tables lays one tree over another, merging
 * tables key by key and replacing anything else whole. settings_from_table walks the tree through
 * Fields and FieldReader, stops at the first bad field, and names that field and where it came
 * from, never its value.
 */
#include "settings/settings_layers.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <system_error>

#include "core/text.h"
#include "os/read_file.h"

namespace kelpo {
namespace fs = std::filesystem;

namespace {


}  // namespace

// toml++ quotes pieces of the source in its fault descriptions ("saw 'x'",
// "'abc' could not be interpreted as a value"). The settings hold the API
// key, so every quoted piece goes; an unmatched quote ends the text.
std::string without_quoted_source(std::string_view description) {
  std::string out;
  // Each quoted piece becomes '…': "expected a value, saw 'abc'" comes out as "expected a value,
  // saw '…'". An unmatched quote drops the rest of the text, since what follows it may be source.
  while (!description.empty()) {
    const size_t open = description.find('\'');
    if (open == std::string_view::npos) {
      out += description;
      break;
    }
    out += description.substr(0, open);
    const size_t close = description.find('\'', open + 1);
    if (close == std::string_view::npos) break;
    out += "'\u2026'";
    description.remove_prefix(close + 1);
  }
  // Cutting at an unmatched quote can leave a dangling separator: "bad key: 'x" becomes "bad key:
  // " here, then "bad key".
  while (!out.empty() && (out.back() == ' ' || out.back() == ':' || out.back() == ','))
    out.pop_back();
  return out;
}

Result<toml::table> parse_settings_text(std::string_view bytes, const std::string& source_name) {
  bytes = without_byte_order_mark(bytes);
  // After this the parser sees only valid UTF-8, so invalid bytes in the file do not fail the
  // parse.
  const std::string text = lossy_utf8(bytes);
  try {
    return toml::parse(text, source_name);
  } catch (const toml::parse_error& error) {
    return fail(fmt::format("Could not parse {} as TOML: {} at line {}, column {}", source_name,
                            without_quoted_source(error.description()), error.source().begin.line,
                            error.source().begin.column));
  } catch (const std::exception&) {
    return fail(fmt::format("Could not parse {} as TOML", source_name));
  }
}

std::optional<fs::path> find_optional_settings_file(const fs::path& name) {
  std::error_code error;
  // With an error code, a failed status check returns false, so an error counts as absent. An
  // existing file other than .toml is refused without trying name.toml: "local" returns nullopt
  // when it is a regular file, and gives "local.toml" only when "local" is not a regular file and
  // "local.toml" is.
  if (fs::is_regular_file(name, error)) {
    if (name.extension() == ".toml") return name;
    return std::nullopt;  // a format Kelpo cannot tell
  }
  fs::path completed = name;
  completed += ".toml";
  if (fs::is_regular_file(completed, error)) return completed;
  return std::nullopt;
}

Result<toml::table> read_optional_settings_file(const fs::path& name) {
  std::optional<fs::path> file = find_optional_settings_file(name);
  if (!file) return toml::table{};
  auto bytes = os::read_file(*file);
  // A parse failure is still reported; only reading failures are silent. The empty table leaves a
  // merge unchanged.
  if (!bytes) return toml::table{};  // unreadable counts as absent
  return parse_settings_text(*bytes, quote_path(*file));
}

toml::table environment_settings_table(std::vector<std::pair<std::string, std::string>> vars) {
  constexpr std::string_view kPrefix = "kelpo-";
  // Variables are inserted in the order of their original names, and a later one overwrites an
  // earlier one at the same path. "KELPO-DEBUG" sorts before "kelpo-debug" ('K' < 'k'), so both
  // lower to the same path and the value of kelpo-debug wins.
  std::stable_sort(vars.begin(), vars.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  toml::table out;
  for (auto& [name, value] : vars) {
    const std::string lowered = lower_case(name);
    if (!lowered.starts_with(kPrefix)) continue;
    std::vector<std::string> steps;
    std::string_view rest = std::string_view(lowered).substr(kPrefix.size());
    // Dashes separate table steps and underscores stay in keys: "kelpo-steam-stop_steam" gives
    // ["steam", "stop_steam"].
    for (size_t dash; (dash = rest.find('-')) != std::string_view::npos;
         rest.remove_prefix(dash + 1)) {
      steps.emplace_back(rest.substr(0, dash));
    }
    steps.emplace_back(rest);
    // A name like "kelpo-", or one with a doubled or trailing dash, has an empty step and is
    // skipped.
    if (std::ranges::any_of(steps, [](const std::string& step) { return step.empty(); })) continue;

    toml::table* table = &out;
    for (size_t i = 0; i + 1 < steps.size(); ++i) {
      toml::node* child = table->get(steps[i]);
      // A non-table at an inner step is replaced. "kelpo-steam" sorts before
      // "kelpo-steam-location", so the text set by the first gives way to a table holding
      // location.
      if (child == nullptr || !child->is_table()) {
        table->insert_or_assign(steps[i], toml::table{});
        child = table->get(steps[i]);
      }
      table = child->as_table();
    }
    // Every value is stored as a TOML string. FieldReader accepts texts for switches and numbers
    // so these variables can be read.
    table->insert_or_assign(steps.back(), value);
  }
  return out;
}

void merge_settings_tables(toml::table& base, toml::table&& overlay) {
  for (auto&& [key, node] : overlay) {
    toml::node* existing = base.get(key.str());
    // Only a table over a table merges. A list replaces a list whole, and a table over a scalar
    // (or a scalar over a table) replaces it.
    if (existing != nullptr && existing->is_table() && node.is_table()) {
      merge_settings_tables(*existing->as_table(), std::move(*node.as_table()));
    } else {
      base.insert_or_assign(key.str(), std::move(node));
    }
  }
}

namespace {

// Reads typed values out of the merged tree; every failure names the field
// and where its value came from, never the value itself.
class FieldReader {
 public:
  // Names a node's kind for type errors, which report the kind found rather than the value.
  static std::string kind_of(const toml::node& node) {
    switch (node.type()) {
      case toml::node_type::table:
        return "a table";
      case toml::node_type::array:
        return "a list";
      case toml::node_type::string:
        return "a text";
      case toml::node_type::integer:
        return "an integer";
      case toml::node_type::floating_point:
        return "a decimal number";
      case toml::node_type::boolean:
        return "a switch";
      case toml::node_type::date:
        return "a date";
      case toml::node_type::time:
        return "a time";
      case toml::node_type::date_time:
        return "a date and time";
      default:
        return "nothing";
    }
  }

  // Where a value came from: a file and line, or (for a node built from a
  // variable, which has no source) the environment variable of the field.
  static std::string origin(const toml::node& node, std::string_view field) {
    const toml::source_region& source = node.source();
    // Nodes parsed from a file carry a source path. Nodes built from variables have none, so the
    // field name is mapped back: "steam.location" becomes "kelpo-steam-location".
    if (source.path) return fmt::format(" (in {} at line {})", *source.path, source.begin.line);
    std::string variable = "kelpo-" + std::string(field);
    std::ranges::replace(variable, '.', '-');
    return fmt::format(" (from the environment variable {})", variable);
  }

  static std::unexpected<Report> type_error(const toml::node& node, std::string_view field,
                                            std::string_view expected) {
    return fail(fmt::format("Invalid type for the setting {}: expected {}, found {}{}", field,
                            expected, kind_of(node), origin(node, field)));
  }

  static Result<bool> boolean(const toml::node& node, std::string_view field) {
    // Variables arrive as texts. "Yes", "ON" and "1" read as true, and any other text is refused
    // without quoting it.
    if (auto value = node.value_exact<bool>()) return *value;
    if (auto text = node.value_exact<std::string>()) {
      const std::string lowered = lower_case(*text);
      if (lowered == "true" || lowered == "yes" || lowered == "on" || lowered == "1") return true;
      if (lowered == "false" || lowered == "no" || lowered == "off" || lowered == "0") return false;
      return fail(fmt::format(
          "Invalid value for the setting {}: expected true or false, found another text{}", field,
          origin(node, field)));
    }
    return type_error(node, field, "a switch (true or false)");
  }

  static Result<std::uint64_t> unsigned_number(const toml::node& node, std::string_view field,
                                               std::uint64_t max, std::string_view expected) {
    std::uint64_t number = 0;
    // TOML integers are signed, so a negative one is refused rather than wrapped around. A text
    // goes through from_chars after an optional '+': "+42" gives 42, "42x" is not a number, and
    // "18446744073709551616" is a larger number.
    if (auto value = node.value_exact<std::int64_t>()) {
      if (*value < 0) return range_error(node, field, expected, "a negative number");
      number = static_cast<std::uint64_t>(*value);
    } else if (auto text = node.value_exact<std::string>()) {
      std::string_view digits = *text;
      if (digits.starts_with('+')) digits.remove_prefix(1);
      auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
      // An empty text or trailing characters count as not a number. This is checked before
      // overflow, so "99999999999999999999x" is reported as not a number.
      if (digits.empty() || error == std::errc::invalid_argument ||
          end != digits.data() + digits.size()) {
        return range_error(node, field, expected, "a text that is not a number");
      }
      if (error == std::errc::result_out_of_range) {
        return range_error(node, field, expected, "a larger number");
      }
    } else {
      return type_error(node, field, expected);
    }
    // The caller's bound: with UINT32_MAX, 4294967296 is reported as a larger number.
    if (number > max) return range_error(node, field, expected, "a larger number");
    return number;
  }

  static Result<std::string> text(const toml::node& node, std::string_view field) {
    // Integers and switches turn into their text, so auth_key = 123 reads as "123".
    if (auto value = node.value_exact<std::string>()) return *value;
    if (auto value = node.value_exact<std::int64_t>()) return std::to_string(*value);
    if (auto value = node.value_exact<bool>()) return std::string(*value ? "true" : "false");
    return type_error(node, field, "a text");
  }

 private:
  static std::unexpected<Report> range_error(const toml::node& node, std::string_view field,
                                             std::string_view expected, std::string_view found) {
    return fail(fmt::format("Invalid value for the setting {}: expected {}, found {}{}", field,
                            expected, found, origin(node, field)));
  }
};

std::string field_name(std::string_view table, std::string_view key) {
  return table.empty() ? std::string(key) : fmt::format("{}.{}", table, key);
}

// A table's fields, either by name from a table or by position from a list.
class Fields {
 public:
  // A table is read by key. A list is read by position and must have exactly one value per name,
  // so steam may be given as a list of five values in the order of `names`.
  static Result<Fields> of(const toml::node& node, std::string_view table_name,
                           std::vector<std::string_view> names) {
    if (const toml::table* table = node.as_table())
      return Fields(table, nullptr, table_name, names);
    if (const toml::array* list = node.as_array()) {
      if (list->size() != names.size()) {
        return fail(fmt::format(
            "Invalid length of the setting {}: expected a list of {} values, found {}{}",
            table_name, names.size(), list->size(), FieldReader::origin(node, table_name)));
      }
      return Fields(nullptr, list, table_name, names);
    }
    return FieldReader::type_error(node, table_name, "a table");
  }

  // The node of `key`, or nullptr when it is absent.
  const toml::node* find(std::string_view key) const {
    if (table_ != nullptr) return table_->get(key);
    // A key not among the names gives index names.size(), which equals the list's size, so
    // toml++'s get returns nullptr and the key counts as absent.
    const size_t index = std::ranges::find(names_, key) - names_.begin();
    return list_->get(index);
  }

  Result<const toml::node*> required(std::string_view key) const {
    const toml::node* node = find(key);
    if (node == nullptr) return fail(fmt::format("Missing the setting {}", name(key)));
    return node;
  }

  std::string name(std::string_view key) const { return field_name(table_name_, key); }

 private:
  Fields(const toml::table* table, const toml::array* list, std::string_view table_name,
         std::vector<std::string_view> names)
      : table_(table), list_(list), table_name_(table_name), names_(std::move(names)) {}

  // Exactly one of table_ and list_ is set. Both point into the caller's tree, which must outlive
  // this object.
  const toml::table* table_;
  const toml::array* list_;
  std::string table_name_;
  std::vector<std::string_view> names_;
};

Result<bool> required_bool(const Fields& fields, std::string_view key) {
  auto node = fields.required(key);
  if (!node) return std::unexpected(node.error());
  return FieldReader::boolean(**node, fields.name(key));
}

Result<std::optional<std::string>> optional_text(const Fields& fields, std::string_view key) {
  const toml::node* node = fields.find(key);
  // An absent optional text is an empty optional, not an error.
  if (node == nullptr) return std::optional<std::string>();
  auto value = FieldReader::text(*node, fields.name(key));
  if (!value) return std::unexpected(value.error());
  return std::optional<std::string>(std::move(*value));
}

template <typename Element, typename ReadElement>
Result<std::vector<Element>> required_list(const Fields& fields, std::string_view key,
                                           ReadElement read_element) {
  auto node = fields.required(key);
  if (!node) return std::unexpected(node.error());
  // Elements are read in order and the first bad one ends the read. Each is named with its index,
  // as in "steamgrid_db.banned_images[2]".
  const std::string name = fields.name(key);
  const toml::array* list = (*node)->as_array();
  if (list == nullptr) return FieldReader::type_error(**node, name, "a list");
  std::vector<Element> out;
  out.reserve(list->size());
  for (size_t i = 0; i < list->size(); ++i) {
    auto element = read_element(*list->get(i), fmt::format("{}[{}]", name, i));
    if (!element) return std::unexpected(element.error());
    out.push_back(std::move(*element));
  }
  return out;
}

// Assigns on success; on failure, returns the report from the enclosing function. The do-while
// makes it a single statement after an if.
#define KELPO_TRY_ASSIGN(target, expression)                       \
  do {                                                             \
    auto kelpo_value = (expression);                               \
    if (!kelpo_value) return std::unexpected(kelpo_value.error()); \
    target = std::move(*kelpo_value);                              \
  } while (false)

Result<SteamGridDbSettings> steamgrid_db_from(const toml::node& node) {
  // In the list form, position i holds the i-th name here, so this order is part of the accepted
  // format.
  auto fields = Fields::of(node, "steamgrid_db",
                           {"enabled", "auth_key", "prefer_animated", "banned_images",
                            "only_download_kelpo_images", "allow_nsfw"});
  if (!fields) return std::unexpected(fields.error());
  SteamGridDbSettings out;
  KELPO_TRY_ASSIGN(out.enabled, required_bool(*fields, "enabled"));
  KELPO_TRY_ASSIGN(out.auth_key, optional_text(*fields, "auth_key"));
  KELPO_TRY_ASSIGN(out.prefer_animated, required_bool(*fields, "prefer_animated"));
  KELPO_TRY_ASSIGN(out.banned_images,
                   required_list<std::string>(*fields, "banned_images", FieldReader::text));
  KELPO_TRY_ASSIGN(out.only_download_kelpo_images,
                   required_bool(*fields, "only_download_kelpo_images"));
  KELPO_TRY_ASSIGN(out.allow_nsfw, required_bool(*fields, "allow_nsfw"));
  return out;
}

Result<SteamSettings> steam_from(const toml::node& node) {
  auto fields = Fields::of(
      node, "steam",
      {"location", "create_collections", "optimize_for_big_picture", "stop_steam", "start_steam"});
  if (!fields) return std::unexpected(fields.error());
  SteamSettings out;
  KELPO_TRY_ASSIGN(out.location, optional_text(*fields, "location"));
  KELPO_TRY_ASSIGN(out.create_collections, required_bool(*fields, "create_collections"));
  KELPO_TRY_ASSIGN(out.optimize_for_big_picture,
                   required_bool(*fields, "optimize_for_big_picture"));
  KELPO_TRY_ASSIGN(out.stop_steam, required_bool(*fields, "stop_steam"));
  KELPO_TRY_ASSIGN(out.start_steam, required_bool(*fields, "start_steam"));
  return out;
}

}  // namespace

Result<Settings> settings_from_table(const toml::table& tree) {
  // The table name is empty, so top-level fields are named without a prefix: "debug", not
  // ".debug".
  auto fields = Fields::of(
      tree, "", {"debug", "config_version", "blacklisted_games", "steamgrid_db", "steam"});
  if (!fields) return std::unexpected(fields.error());
  Settings out;
  KELPO_TRY_ASSIGN(out.debug, required_bool(*fields, "debug"));
  // An absent config_version stays unset. UINT64_MAX matters only for texts, since a TOML integer
  // cannot go above the signed 64-bit range.
  if (const toml::node* version = fields->find("config_version")) {
    KELPO_TRY_ASSIGN(out.config_version,
                     FieldReader::unsigned_number(*version, "config_version", UINT64_MAX,
                                                  "a whole number of at least 0"));
  }
  KELPO_TRY_ASSIGN(
      out.blacklisted_games,
      required_list<std::uint32_t>(
          *fields, "blacklisted_games",
          [](const toml::node& node, const std::string& name) -> Result<std::uint32_t> {
            auto id = FieldReader::unsigned_number(node, name, UINT32_MAX,
                                                   "an app id from 0 to 4294967295");
            if (!id) return std::unexpected(id.error());
            return static_cast<std::uint32_t>(*id);
          }));
  {
    // Both sections are required and read in full, so a missing steam table fails even when every
    // other field is good.
    auto node = fields->required("steamgrid_db");
    if (!node) return std::unexpected(node.error());
    KELPO_TRY_ASSIGN(out.steamgrid_db, steamgrid_db_from(**node));
  }
  {
    auto node = fields->required("steam");
    if (!node) return std::unexpected(node.error());
    KELPO_TRY_ASSIGN(out.steam, steam_from(**node));
  }
  return out;
}

#undef KELPO_TRY_ASSIGN

}  // namespace kelpo
