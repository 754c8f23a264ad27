// config.toml: writing the Settings record followed by the platforms'
// sections, splitting the file into those sections again, and keeping a
// copy of it before a write that would drop a section.
//
// config.toml holds the API key: it is written whole through the safe-write
// helper, owner-only on POSIX, and no report here holds the key or any other
// text of the file. Meant for the main thread (the Settings page, the import
// button, start-up's migration, the platform list).
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/report.h"
#include "settings/settings.h"

namespace kelpo {

// Section name -> section text (each line followed by "\n").
using SettingsSections = std::map<std::string, std::string>;

// The record as TOML text in declared order, each key on a line of its own
// as `key = value`, an empty line before each table header, lines ended by
// LF; absent optional fields are left out. Fails when a text of the record is
// not valid UTF-8 or config_version is above 9223372036854775807, the largest
// TOML integer (the report names the field).
Result<std::string> settings_toml_text(const Settings& settings);

// Appends `text` to `out` as a TOML basic string: between double quotes,
// with quotes, backslashes, DEL and the control characters escaped, so that
// any text stays on one line. The caller has checked that `text` is valid
// UTF-8 (TOML cannot hold anything else).
void append_toml_string(std::string& out, std::string_view text);

// The whole text of config.toml: settings_toml_text, then for each (code
// name, text) pair in order "\n[" name "]\n" and the text unchanged.
Result<std::string> config_file_text(
    const Settings& settings,
    const std::vector<std::pair<std::string, std::string>>& platform_texts);

// Writes config_file_text to config_file_path, creating the configuration
// folder (with parents) when it is missing. The file is replaced whole or
// not at all, and is created owner-only (0600) on POSIX. A config.toml that
// does not parse is first kept (keep_copy_of_unparsable_config). Fails,
// leaving the old file as it was, when the text cannot be made, the folder
// cannot be created, no copy of an unparsable file can be kept or the file
// cannot be written; the report names the path and the system's error.
// Callers print their own message with it.
Status write_settings(const Settings& settings,
                      const std::vector<std::pair<std::string, std::string>>& platform_texts);

// Splits config.toml into its sections (split_settings_sections). Fails
// when the file cannot be read or is not valid UTF-8; malformed TOML is no
// error here, as the text is only split into lines.
Result<SettingsSections> read_settings_sections();

// The splitting of read_settings_sections, on a text: a leading byte-order
// mark is dropped; lines end at "\n" (a "\r" before it goes with it); a
// non-empty line that begins with "[" and ends with "]" is a header naming
// the section between the brackets; every other line belongs to the section
// above it (lines before the first header are dropped); a section named twice
// keeps its later text; "steamgrid_db" and "steam" are left out.
SettingsSections split_settings_sections(std::string_view text);

// Copies config.toml to config.toml.bak beside it (replacing an older copy,
// owner-only like config.toml) and prints on standard error where the copy
// went. For the platform list to call before the first write_settings that
// replaces a config.toml one of whose platform sections failed to load.
// Returns the path of the copy; fails when config.toml cannot be read or the
// copy cannot be written.
Result<std::filesystem::path> backup_config_file();

// A config.toml that does not parse (a typo) still holds the user's settings
// and perhaps the API key, so nothing may write over it without a copy. When
// `file` exists and does not parse as TOML (read as the settings loader reads
// it), copies it to the first free name of file.bak, file.bak.1, file.bak.2
// ... (an earlier copy is never overwritten; one holding the same bytes and
// made after the file last changed is taken as the copy) and prints one line on standard error naming the copy
// and where the parse failed, never the file's text:
//   {file} does not parse as TOML (line {}, column {}); kept a copy of it as {copy}
// Succeeds when there is no such file, it parses, or the copy is made; fails
// (the caller must then not write over the file) when the file cannot be
// read or no copy can be written.
Status keep_copy_of_unparsable_config(const std::filesystem::path& file);

}  // namespace kelpo
