// Settings: the program-wide options record, its built-in defaults, the
// layered loading of it, and the banned-image list of the artwork download.
//
// The three records are plain values: the application state owns one
// Settings for the run, pages edit it in place, and background work gets a
// copy (copying is deep). load_settings reads the environment and files and
// is meant for the main thread at start-up; the other functions are pure.
// Writing the record back is write_settings (settings/settings_file.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/report.h"
#include "steamgriddb_client/image_kind.h"

namespace kelpo {

// The [steamgrid_db] table. Fields in declared (and writing) order.
struct SteamGridDbSettings {
  bool enabled = true;                  // download artwork after an import
  std::optional<std::string> auth_key;  // the SteamGridDB API key; absent: none
  bool prefer_animated = false;
  std::vector<std::string> banned_images;  // banned-image keys, in insertion order
  bool only_download_kelpo_images = false;
  bool allow_nsfw = false;
  bool operator==(const SteamGridDbSettings&) const = default;
};

// The [steam] table. Fields in declared (and writing) order.
struct SteamSettings {
  std::optional<std::string> location;  // Steam's folder; absent: the default folder
  bool create_collections = false;
  bool optimize_for_big_picture = false;
  bool stop_steam = false;
  bool start_steam = false;
  bool operator==(const SteamSettings&) const = default;
};

// Fields in declared (and writing) order. A default-constructed Settings
// equals what load_settings gives with no file and no variable.
struct Settings {
  bool debug = false;
  std::optional<std::uint64_t> config_version;   // absent: the old layout (version 0)
  std::vector<std::uint32_t> blacklisted_games;  // app ids that imports leave out
  SteamGridDbSettings steamgrid_db;
  SteamSettings steam;
  bool operator==(const Settings&) const = default;
};

// The placeholder that the default text gives auth_key (50 bytes); loading
// turns exactly this text into an absent key.
inline constexpr std::string_view AUTH_KEY_PLACEHOLDER =
    "Write your authentication key between these quotes";

// The built-in defaults: the first, required source of load_settings.
// 352 bytes in 16 lines, each ending with CR LF.
inline constexpr std::string_view DEFAULT_SETTINGS_TEXT =
    "debug= false\r\n"
    "blacklisted_games = []\r\n"
    "\r\n"
    "[steamgrid_db]\r\n"
    "auth_key = \"Write your authentication key between these quotes\"\r\n"
    "enabled = true\r\n"
    "prefer_animated = false\r\n"
    "banned_images = []\r\n"
    "only_download_kelpo_images = false\r\n"
    "allow_nsfw = false\r\n"
    "\r\n"
    "[steam]\r\n"
    "create_collections = false\r\n"
    "optimize_for_big_picture = false\r\n"
    "stop_steam = false\r\n"
    "start_steam = false\r\n";

// Builds the record from five layered sources, later ones overriding earlier:
//   1. DEFAULT_SETTINGS_TEXT;
//   2. config.toml in the configuration folder (config_file_path);
//   3. "config/<RUN_MODE>" in the working directory (RUN_MODE unset or not
//      Unicode: "development"), normally found as config/development.toml;
//   4. "local.toml" in the working directory;
//   5. environment variables named kelpo-<key>, "-" stepping into a table
//      (kelpo-steam-stop_steam), matched without regard to case.
// Tables merge key by key; any other value, lists included, replaces the
// earlier one whole. Files 2-4 are optional: a missing or unreadable file,
// or one whose format cannot be told from its name (only TOML is known), is
// skipped. A leading byte-order mark is dropped and invalid UTF-8 becomes
// U+FFFD. An auth_key equal to AUTH_KEY_PLACEHOLDER becomes absent.
//
// Fails when a file that was read does not parse (the report names the file,
// line and column and the fault), when a value has the wrong type for its
// field, or when a table in positional (list) form has the wrong length. No
// report quotes the text of a source or a value. Prints nothing.
Result<Settings> load_settings();

// The record as config.toml holds it: sources 1 and 2 above alone, read by the
// same rules, without the working directory's files and the environment. A
// write of config.toml that must change only what it means to (a disconnect
// adding a left-out game) starts from this, so that a value that came from
// local.toml or a kelpo-* variable is never written into the file. Fails as
// load_settings does on those two sources.
Result<Settings> load_config_file_settings();

// "{app_id}-{display name}", e.g. "42-Wide Grid".
std::string banned_image_key(std::uint32_t app_id, ImageKind kind);

// True when banned_images holds an entry equal, byte for byte, to the key.
bool is_image_banned(const SteamGridDbSettings& settings, ImageKind kind, std::uint32_t app_id);
bool is_image_banned(const Settings& settings, ImageKind kind, std::uint32_t app_id);

// With `banned` true appends the key unless it is already listed; with
// `banned` false removes every entry equal to it, keeping the others' order.
// Writes nothing to disk.
void set_image_banned(SteamGridDbSettings& settings, ImageKind kind, std::uint32_t app_id,
                      bool banned);

}  // namespace kelpo
