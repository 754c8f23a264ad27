/*
 * Reads and writes each platform's settings section as TOML. parse_platform_settings parses the
 * text with toml++, then the record's read_fields overload pulls each key through a SectionReader
 * that keeps only the first fault, rendered by debug_text. load_platform_settings falls back to
 * default values and reports sections with text that fail. settings_to_toml_text runs the matching
 * write_fields overload through a SectionWriter, whose finish fails when any text was not valid
 * UTF-8. The macro at the end sets all of this up for each of the nine records.
 */
#include "platforms/platform_settings.h"

#include <fmt/format.h>

#include <cstdio>
#include <exception>
#include <toml++/toml.h>

#include "core/text.h"
#include "settings/settings_file.h"
#include "settings/settings_layers.h"

namespace kelpo {
namespace {

// The TOML reader's error, rendered like a debug dump so that the line on
// standard error carries what is needed to find the fault. The section's
// text is never shown: a hand-edited file can put the API key anywhere.
struct TomlError {
  // The reader's description, or a "missing field" or "invalid type" text.
  std::string message;
  // The key path of the fault: one element for a wrong type, and none for a missing field or a
  // parse error.
  std::vector<std::string> keys;
  // Where the faulty node or the parse error begins, when that is known.
  std::optional<toml::source_position> at;
};

// Builds `TomlError { message: ..., keys: [...], at: ... }`. The keys are comma-separated and,
// like the message, passed through quote. `at` is `Some(line L column C)` or `None`.
std::string debug_text(const TomlError& error) {
  std::string keys = "[";
  for (std::size_t i = 0; i < error.keys.size(); ++i) {
    if (i > 0) keys += ", ";
    keys += quote(error.keys[i]);
  }
  keys += "]";
  std::string at = error.at ? fmt::format("Some(line {} column {})", error.at->line, error.at->column)
                            : std::string("None");
  return fmt::format("TomlError {{ message: {}, keys: {}, at: {} }}", quote(error.message), keys,
                     at);
}

// Names a mismatched value's TOML type for the "invalid type" message; node_type::none falls
// through to "nothing".
std::string_view type_name(toml::node_type type) {
  switch (type) {
    case toml::node_type::table: return "table";
    case toml::node_type::array: return "array";
    case toml::node_type::string: return "string";
    case toml::node_type::integer: return "integer";
    case toml::node_type::floating_point: return "float";
    case toml::node_type::boolean: return "boolean";
    case toml::node_type::date: return "date";
    case toml::node_type::time: return "time";
    case toml::node_type::date_time: return "date-time";
    case toml::node_type::none: break;
  }
  return "nothing";
}

// Fills record fields from a section's top-level keys, keeping the first
// fault; later calls after a fault do nothing.
class SectionReader {
 public:
  // Keeps a reference only, so the table must outlive the reader.
  explicit SectionReader(const toml::table& table) : table_(table) {}

  // A missing key is a fault. A non-boolean value records a wrong-type fault and leaves `out`
  // unchanged.
  void required_bool(std::string_view key, bool& out) {
    const toml::node* node = find(key, true);
    if (node == nullptr) return;
    if (const auto* value = node->as_boolean()) {
      out = value->get();
    } else {
      wrong_type(key, *node, "a boolean");
    }
  }

  // Same rules as required_bool, but for a string.
  void required_text(std::string_view key, std::string& out) {
    const toml::node* node = find(key, true);
    if (node == nullptr) return;
    if (const auto* value = node->as_string()) {
      out = value->get();
    } else {
      wrong_type(key, *node, "a string");
    }
  }

  // An absent key is no fault and leaves `out` as it was, so a default record keeps nullopt. A
  // present non-string value is a fault.
  void optional_text(std::string_view key, std::optional<std::string>& out) {
    const toml::node* node = find(key, false);
    if (node == nullptr) return;
    if (const auto* value = node->as_string()) {
      out = value->get();
    } else {
      wrong_type(key, *node, "a string");
    }
  }

  // The first non-string element is reported under an indexed key, such as "safe_launch[2]" for
  // the third one.
  void text_list(std::string_view key, bool required, std::vector<std::string>& out) {
    const toml::node* node = find(key, required);
    if (node == nullptr) return;
    const auto* array = node->as_array();
    if (array == nullptr) {
      wrong_type(key, *node, "a sequence");
      return;
    }
    // The texts are gathered apart so that a fault partway through leaves `out` as it was.
    std::vector<std::string> texts;
    texts.reserve(array->size());
    for (std::size_t i = 0; i < array->size(); ++i) {
      const toml::node& element = *array->get(i);
      const auto* value = element.as_string();
      if (value == nullptr) {
        wrong_type(fmt::format("{}[{}]", key, i), element, "a string");
        return;
      }
      texts.push_back(value->get());
    }
    out = std::move(texts);
  }

  // Empty as long as every read so far succeeded.
  const std::optional<TomlError>& error() const { return error_; }

 private:
  // The node under `key`, or nullptr when it is missing (a fault when the
  // key is required) or an earlier fault stopped the reading.
  const toml::node* find(std::string_view key, bool required) {
    // After the first fault every later lookup returns nullptr, so only that first fault is kept.
    if (error_) return nullptr;
    const toml::node* node = table_.get(key);
    if (node == nullptr && required) {
      // A missing field carries no key path and no position.
      error_ = TomlError{fmt::format("missing field `{}`", key), {}, std::nullopt};
    }
    return node;
  }

  // Reached only with a node found while error_ was empty, so this never overwrites an earlier
  // fault.
  void wrong_type(std::string_view key, const toml::node& node, std::string_view expected) {
    // Example: a string under "enabled" gives "invalid type: string, expected a boolean", with
    // keys ["enabled"] and the string's start position.
    error_ = TomlError{fmt::format("invalid type: {}, expected {}", type_name(node.type()), expected),
                       {std::string(key)},
                       node.source().begin};
  }

  const toml::table& table_;
  std::optional<TomlError> error_;
};

// Each read_fields overload names its record's keys. The order decides only which fault is
// reported when several are present.
void read_fields(SectionReader& in, AmazonSettings& out) {
  in.required_bool("enabled", out.enabled);
  in.optional_text("launcher_location", out.launcher_location);
}

void read_fields(SectionReader& in, EpicGamesLauncherSettings& out) {
  in.required_bool("enabled", out.enabled);
  in.text_list("safe_launch", true, out.safe_launch);
}

void read_fields(SectionReader& in, GogSettings& out) {
  in.required_bool("enabled", out.enabled);
  in.optional_text("location", out.location);
  in.optional_text("wine_c_drive", out.wine_c_drive);
}

void read_fields(SectionReader& in, ItchSettings& out) {
  in.required_bool("enabled", out.enabled);
  in.optional_text("location", out.location);
}

void read_fields(SectionReader& in, EASettings& out) { in.required_bool("enabled", out.enabled); }

void read_fields(SectionReader& in, UbisoftSettings& out) { in.required_bool("enabled", out.enabled); }

// All four keys are required, so a section missing any one of them fails as a whole.
void read_fields(SectionReader& in, PlayniteSettings& out) {
  in.required_bool("enabled", out.enabled);
  in.required_bool("installed_only", out.installed_only);
  in.required_bool("use_portalbe_version", out.use_portalbe_version);
  in.required_text("portable_launcher_path", out.portable_launcher_path);
}

void read_fields(SectionReader& in, XboxSettings& out) { in.required_bool("enabled", out.enabled); }

// Both lists are optional: an absent key keeps the record's default list.
void read_fields(SectionReader& in, StandaloneSettings& out) {
  in.required_bool("enabled", out.enabled);
  in.text_list("scan_directories", false, out.scan_directories);
  in.text_list("selected_executables", false, out.selected_executables);
}

// Builds a section body line by line. Texts are TOML basic strings; a text
// that is not valid UTF-8 cannot be written as TOML and spoils the whole body.
class SectionWriter {
 public:
  void boolean(std::string_view key, bool value) {
    line_start(key);
    out_ += value ? "true" : "false";
    out_ += '\n';
  }

  void text(std::string_view key, std::string_view value) {
    line_start(key);
    append_string(value);
    out_ += '\n';
  }

  // An absent value writes no line, and reading turns the missing key back into nullopt.
  void optional_text(std::string_view key, const std::optional<std::string>& value) {
    if (value) text(key, *value);
  }

  // Always writes a line, even `key = []` for an empty list, and text_list reads that back as
  // empty.
  void text_list(std::string_view key, const std::vector<std::string>& values) {
    line_start(key);
    out_ += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) out_ += ", ";
      append_string(values[i]);
    }
    out_ += "]\n";
  }

  // Rvalue-qualified: the body is moved out, so the writer is spent afterwards.
  Result<std::string> finish() && {
    if (bad_key_) {
      return fail(fmt::format("Cannot write {} as TOML: it is not valid UTF-8", quote(*bad_key_)));
    }
    return std::move(out_);
  }

 private:
  // key_ only views the caller's key; every write_fields passes a string literal, so the view
  // stays valid until finish.
  void line_start(std::string_view key) {
    key_ = key;
    out_ += key;
    out_ += " = ";
  }

  // A value that is not valid UTF-8 is left out and only the first such key is remembered. finish
  // then fails, so that incomplete body is never returned.
  void append_string(std::string_view value) {
    if (!is_valid_utf8(value)) {
      if (!bad_key_) bad_key_ = std::string(key_);
      return;
    }
    append_toml_string(out_, value);
  }

  std::string out_;
  std::string_view key_;
  std::optional<std::string> bad_key_;
};

}  // namespace

// Parse faults arrive as exceptions: the library's own carry a position, any other keeps only its
// message. Either way the caller gets a failure, not a throw.
template <typename Record>
Result<Record> parse_platform_settings(std::string_view text) {
  toml::table table;
  try {
    table = toml::parse(text);
  } catch (const toml::parse_error& error) {
    return fail(debug_text(
        TomlError{without_quoted_source(error.description()), {}, error.source().begin}));
  } catch (const std::exception& error) {
    return fail(debug_text(TomlError{error.what(), {}, std::nullopt}));
  }
  // Keys absent from an optional field keep the default-constructed values. On a fault, the values
  // read so far are thrown away with the record.
  Record record;
  SectionReader reader(table);
  read_fields(reader, record);
  if (reader.error()) return fail(debug_text(*reader.error()));
  return record;
}

// Never fails: any fault gives a default-constructed Record.
template <typename Record>
Record load_platform_settings(std::string_view text, const SectionOrigin& origin) {
  auto record = parse_platform_settings<Record>(text);
  if (record) return std::move(*record);
  // An empty section is the normal state of a platform the user never set
  // up; only a section with text in it deserves a line.
  if (!text.empty()) {
    // Example: a section [itch] holding `enabled = 1` prints the invalid-type TomlError text, and
    // itch then runs on its defaults.
    fmt::print(stderr, "Error reading settings file {}, section [{}], using its defaults: {}\n",
               quote_path(origin.file), origin.section, record.error().message());
  }
  return Record{};
}

// For one record, explicitly instantiates both templates so other files can link to them, and
// defines settings_to_toml_text over the matching write_fields. It is expanded below the
// write_fields overloads, which that function must see.
#define KELPO_PLATFORM_SETTINGS_RECORD(Record)                                            \
  template Result<Record> parse_platform_settings<Record>(std::string_view);              \
  template Record load_platform_settings<Record>(std::string_view, const SectionOrigin&); \
  Result<std::string> settings_to_toml_text(const Record& settings) {                     \
    SectionWriter out;                                                                    \
    write_fields(out, settings);                                                          \
    return std::move(out).finish();                                                       \
  }

namespace {

// Each write_fields overload uses the same keys as its read_fields overload, so every required key
// gets written.
void write_fields(SectionWriter& out, const AmazonSettings& in) {
  out.boolean("enabled", in.enabled);
  out.optional_text("launcher_location", in.launcher_location);
}

void write_fields(SectionWriter& out, const EpicGamesLauncherSettings& in) {
  out.boolean("enabled", in.enabled);
  out.text_list("safe_launch", in.safe_launch);
}

void write_fields(SectionWriter& out, const GogSettings& in) {
  out.boolean("enabled", in.enabled);
  out.optional_text("location", in.location);
  out.optional_text("wine_c_drive", in.wine_c_drive);
}

void write_fields(SectionWriter& out, const ItchSettings& in) {
  out.boolean("enabled", in.enabled);
  out.optional_text("location", in.location);
}

void write_fields(SectionWriter& out, const EASettings& in) { out.boolean("enabled", in.enabled); }

void write_fields(SectionWriter& out, const UbisoftSettings& in) { out.boolean("enabled", in.enabled); }

// portable_launcher_path is written even when it is empty, because reading requires it.
void write_fields(SectionWriter& out, const PlayniteSettings& in) {
  out.boolean("enabled", in.enabled);
  out.boolean("installed_only", in.installed_only);
  out.boolean("use_portalbe_version", in.use_portalbe_version);
  out.text("portable_launcher_path", in.portable_launcher_path);
}

void write_fields(SectionWriter& out, const XboxSettings& in) { out.boolean("enabled", in.enabled); }

void write_fields(SectionWriter& out, const StandaloneSettings& in) {
  out.boolean("enabled", in.enabled);
  out.text_list("scan_directories", in.scan_directories);
  out.text_list("selected_executables", in.selected_executables);
}

}  // namespace

// One expansion per record. A new record needs a read_fields overload, a write_fields overload and
// a line here.
KELPO_PLATFORM_SETTINGS_RECORD(AmazonSettings)
KELPO_PLATFORM_SETTINGS_RECORD(EpicGamesLauncherSettings)
KELPO_PLATFORM_SETTINGS_RECORD(GogSettings)
KELPO_PLATFORM_SETTINGS_RECORD(ItchSettings)
KELPO_PLATFORM_SETTINGS_RECORD(EASettings)
KELPO_PLATFORM_SETTINGS_RECORD(UbisoftSettings)
KELPO_PLATFORM_SETTINGS_RECORD(PlayniteSettings)
KELPO_PLATFORM_SETTINGS_RECORD(XboxSettings)
KELPO_PLATFORM_SETTINGS_RECORD(StandaloneSettings)

#undef KELPO_PLATFORM_SETTINGS_RECORD

}  // namespace kelpo
