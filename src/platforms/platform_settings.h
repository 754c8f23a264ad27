// The nine platform settings records: how each is read from its config.toml
// section and written back as that section's body.
//
// A record is taken whole or not at all: a section that does not parse, lacks
// `enabled` (or another required key) or gives a key the wrong type yields the
// record's fallback values, which are its default member values. Keys are
// matched exactly; unknown keys are ignored. The written text has one
// `key = value` line per field in the record's declared order, `enabled`
// first, lists as one-line arrays (also when empty), absent optional texts
// left out, and no table header (write_settings adds it).
//
// Pure functions apart from load_platform_settings, which prints its one line
// on standard error; all may be called from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/report.h"

namespace kelpo {

// Section `amazon`.
struct AmazonSettings {
  bool enabled = true;
  // Kept and written back unchanged; the Amazon scan does not read it.
  std::optional<std::string> launcher_location;

  bool operator==(const AmazonSettings&) const = default;
};

// Section `epic_games`. Both keys are required.
struct EpicGamesLauncherSettings {
  bool enabled = true;
  // Games forced to start through the launcher: each entry is a manifest's
  // "{namespace}-{item id}-{app name}" key or its display name.
  std::vector<std::string> safe_launch;

  bool operator==(const EpicGamesLauncherSettings&) const = default;
};

// Section `gog`.
struct GogSettings {
  bool enabled = true;
  // GOG Galaxy's data folder; absent means the default folder.
  std::optional<std::string> location;
  // Kept and written back unchanged; nothing reads it.
  std::optional<std::string> wine_c_drive;

  bool operator==(const GogSettings&) const = default;
};

// Section `itch`.
struct ItchSettings {
  bool enabled = true;
  // itch's data folder; absent means the default folder. Present and empty
  // is not the same as absent.
  std::optional<std::string> location;

  bool operator==(const ItchSettings&) const = default;
};

// Section `origin`.
struct EASettings {
  bool enabled = true;

  bool operator==(const EASettings&) const = default;
};

// Section `uplay`.
struct UbisoftSettings {
  bool enabled = true;

  bool operator==(const UbisoftSettings&) const = default;
};

// Section `playnite`. All four keys are required.
struct PlayniteSettings {
  bool enabled = true;
  bool installed_only = true;
  // Spelt so in every config.toml ever written; renaming it would silently
  // reset the setting for every user.
  bool use_portalbe_version = false;
  std::string portable_launcher_path;

  bool operator==(const PlayniteSettings&) const = default;
};

// Section `gamepass`.
struct XboxSettings {
  bool enabled = false;

  bool operator==(const XboxSettings&) const = default;
};

// Section `standalone`.
struct StandaloneSettings {
  bool enabled = false;
  // Folders the standalone scanner searches, in the user's order; entries
  // may carry surrounding blanks or be blank.
  std::vector<std::string> scan_directories;
  // Executable paths the user picked on the settings panel.
  std::vector<std::string> selected_executables;

  bool operator==(const StandaloneSettings&) const = default;
};

// Reads a section text as one record. Fails when the text is not TOML (a key
// given twice included), lacks a required key, or gives a listed key a value
// of the wrong type; the report's message is the TOML reader's error in its
// debug form: TomlError { message: "...", keys: [...], at: ... } (never the
// section text, which may hold anything the user pasted into the file).
// An empty text fails too (it has no `enabled`).
// Defined for the nine record types above.
template <typename Record>
Result<Record> parse_platform_settings(std::string_view text);

// Where a section text came from, for the error line of load_platform_settings.
struct SectionOrigin {
  std::filesystem::path file;  // the config.toml that was read
  std::string_view section;    // the code name heading the section
};

// parse_platform_settings with the fallback: the record, or its fallback
// values (Record{}) when the text does not give one. In that case, unless
// the text is empty, prints on standard error:
//   Error reading settings file "{file}", section [{section}], using its defaults: TomlError {...}
// Defined for the nine record types above.
template <typename Record>
Record load_platform_settings(std::string_view text, const SectionOrigin& origin);

// The record as its section body, one "key = value\n" line per field in
// declared order. Fails only when a text is not valid UTF-8 (TOML cannot
// hold it).
Result<std::string> settings_to_toml_text(const AmazonSettings& settings);
Result<std::string> settings_to_toml_text(const EpicGamesLauncherSettings& settings);
Result<std::string> settings_to_toml_text(const GogSettings& settings);
Result<std::string> settings_to_toml_text(const ItchSettings& settings);
Result<std::string> settings_to_toml_text(const EASettings& settings);
Result<std::string> settings_to_toml_text(const UbisoftSettings& settings);
Result<std::string> settings_to_toml_text(const PlayniteSettings& settings);
Result<std::string> settings_to_toml_text(const XboxSettings& settings);
Result<std::string> settings_to_toml_text(const StandaloneSettings& settings);

// settings_to_toml_text, or the empty text when it fails: what every
// platform's settings_toml returns.
template <typename Record>
std::string settings_toml_or_empty(const Record& settings) {
  auto text = settings_to_toml_text(settings);
  return text ? std::move(*text) : std::string();
}

}  // namespace kelpo
