// The layers of load_settings over toml++ trees: parsing one source,
// finding an optional file, the environment source, the merge, and reading
// the merged tree into a Settings record. load_settings (settings.h) strings
// these together; they are separate so that each rule can be tested alone.
//
// Pure functions except find_optional_settings_file and read_optional_settings_file, which
// look at the disk. No report here quotes source text or a value: the
// settings hold the API key.
#pragma once

#include <toml++/toml.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/report.h"
#include "settings/settings.h"

namespace kelpo {

// A toml++ fault description with every quoted piece of source text replaced
// by "'…'": settings text may hold the API key and never reaches a message.
std::string without_quoted_source(std::string_view description);

// Parses `bytes` as TOML after dropping a leading UTF-8 byte-order mark and
// replacing invalid UTF-8 with U+FFFD. `source_name` names the source in
// the report and in the nodes' source regions (a quoted path, or "the
// built-in default settings"). Fails with "Could not parse {source_name} as
// TOML: {fault} at line {}, column {}", where the fault is
// without_quoted_source of toml++'s description.
Result<toml::table> parse_settings_text(std::string_view bytes, const std::string& source_name);

// The file an optional source name stands for: the name itself when it is a
// regular file and ends in ".toml"; nothing when it is a regular file of
// another kind (its format cannot be told); otherwise the name with ".toml"
// appended, when that is a regular file; otherwise nothing.
std::optional<std::filesystem::path> find_optional_settings_file(const std::filesystem::path& name);

// The parsed content of an optional source, an empty table when the file is
// absent or cannot be read, or the parse report.
Result<toml::table> read_optional_settings_file(const std::filesystem::path& name);

// The environment source: every variable whose name, lowercased, begins
// with "kelpo-" gives the rest of its lowercased name, split at each "-",
// as a key path, and its value as a TOML string. A name with an empty step
// ("kelpo-steam--x") names no setting and is left out. Variables are taken
// in order of their names, so of two that name the same key the later wins.
toml::table environment_settings_table(std::vector<std::pair<std::string, std::string>> vars);

// Merges `overlay` into `base`: where both hold a table under one key the
// tables merge key by key; any other value of `overlay`, a list included,
// replaces what `base` held. Nodes are moved, so they keep their source.
void merge_settings_tables(toml::table& base, toml::table&& overlay);

// Reads the merged tree as Settings: keys matched exactly, unknown keys
// ignored, texts converted to switches ("true"/"false", "yes"/"no", "on"/
// "off", "1"/"0", any case) and numbers (decimal digits), the two tables
// also accepted as lists of their values in declared order. The placeholder
// rule is not applied here. Fails on a missing required field, a value of
// the wrong type or range, or a positional list of the wrong length; the
// report names the field and where the value came from, never the value.
Result<Settings> settings_from_table(const toml::table& tree);

}  // namespace kelpo
