#include "main/migration.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <toml++/toml.h>

#include <algorithm>
#include <charconv>

#include "core/text.h"
#include "os/file_status.h"
#include "os/read_file.h"
#include "os/safe_write.h"
#include "platforms/platforms_load.h"
#include "settings/config_paths.h"
#include "settings/settings.h"
#include "settings/settings_file.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;

// With APPDATA unset the configuration folder is the working directory, and
// "moving" a file onto itself would delete it.
bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code error;
  if (fs::equivalent(a, b, error)) return true;
  return fs::weakly_canonical(a, error) == fs::weakly_canonical(b, error);
}

// Copies `from` over `to` through the safe write; deletes `from` only when
// the copy succeeded.
void move_file(const fs::path& from, const fs::path& to) {
  if (same_file(from, to)) return;
  auto bytes = os::read_file(from);
  if (!bytes) return;
  if (!os::write_file_atomically(to, *bytes, os::WriteOptions{.owner_only = true})) return;
  std::error_code ignored;
  fs::remove(from, ignored);
}

// True when the bytes are TOML with a config_version key.
bool has_config_version(std::string_view bytes) {
  try {
    return toml::parse(bytes).contains("config_version");
  } catch (const toml::parse_error&) {
    return false;
  }
}

// Kelpo's own keys and sections at the top of config.toml.
bool is_kelpo_key(std::string_view key) {
  static constexpr std::string_view kSettingsKeys[] = {"debug", "config_version", "blacklisted_games",
                                                       "steamgrid_db", "steam"};
  return std::ranges::find(kSettingsKeys, key) != std::end(kSettingsKeys) ||
         std::ranges::find(PLATFORM_CODE_NAMES, key) != PLATFORM_CODE_NAMES.end();
}

// A config.toml in the working directory may be any program's: it is Kelpo's
// old configuration only when it parses as TOML, holds at least one of
// Kelpo's keys or sections, and no config_version.
bool is_kelpo_version_0_config(std::string_view bytes) {
  try {
    const toml::table table = toml::parse(without_byte_order_mark(bytes));
    if (table.contains("config_version")) return false;
    for (const auto& [key, value] : table) {
      if (is_kelpo_key(key.str())) return true;
    }
    return false;
  } catch (const toml::parse_error&) {
    return false;
  }
}

bool is_app_id(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty() &&
         (text.size() == 1 || text.front() != '0');
}

// A cache.json without a config.toml beside it is taken only when it has the
// shape of Kelpo's search cache: an object from app ids to [name, game id].
bool is_kelpo_search_cache(std::string_view bytes) {
  const nlohmann::json json = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) return false;
  for (const auto& [key, value] : json.items()) {
    if (!is_app_id(key) || !value.is_array() || value.size() != 2 || !value[0].is_string() ||
        !value[1].is_number_unsigned()) {
      return false;
    }
  }
  return true;
}

// True when rewriting a config.toml of these bytes would drop some of its
// text, so that the rewrite first keeps a copy of it as config.toml.bak.
bool rewrite_keeps_a_copy(const std::string& bytes) {
  if (!is_valid_utf8(bytes)) return true;
  return !sections_lost_on_write(split_settings_sections(bytes)).empty();
}

// A config.toml in the configuration folder is about to be replaced by an
// old one from the working directory. A version-1 file is kept as
// config.toml.bak, or as config.toml.v1.bak when the rewrite of the old one
// will need config.toml.bak for a copy of its own text; one that does not
// parse is kept by keep_copy_of_unparsable_config. False when it must not be
// replaced because no copy could be kept.
bool keep_current_config(const fs::path& target, const std::string& old_bytes) {
  if (!keep_copy_of_unparsable_config(target)) return false;
  auto bytes = os::read_file(target);
  if (!bytes || !has_config_version(*bytes)) return true;
  fs::path backup = target;
  backup += rewrite_keeps_a_copy(old_bytes) ? ".v1.bak" : ".bak";
  if (os::write_file_atomically(backup, *bytes, os::WriteOptions{.owner_only = true})) {
    fmt::print("Your current configuration file was kept as {}\n", path_text(backup));
  }
  return true;
}

bool file_is_kelpo_search_cache(const fs::path& path) {
  auto bytes = os::read_file(path);
  return bytes && is_kelpo_search_cache(*bytes);
}

}  // namespace

bool needs_migration() {
  Result<Settings> settings = load_settings();
  return !settings || !settings->config_version;
}

void migrate_from_version_0() {
  const fs::path old_config = "config.toml";
  const fs::path new_config = config_file_path();
  const bool old_config_exists = os::path_exists(old_config);
  const auto old_bytes = old_config_exists ? os::read_file(old_config) : std::string();
  const bool old_config_is_kelpos = old_config_exists && old_bytes && is_kelpo_version_0_config(*old_bytes);
  // With APPDATA unset the configuration folder is the working directory.
  const bool in_place = old_config_exists && same_file(old_config, new_config);
  if (old_config_exists && !in_place && !old_config_is_kelpos) {
    // Another program's file (or one Kelpo cannot tell as its own): moving it
    // would take it from that program, and a cache.json beside it goes with it.
    fmt::print("Left {} in the working directory: it is not a Kelpo configuration of version 0\n",
               path_text(fs::absolute(old_config)));
  }
  if (old_config_is_kelpos && !in_place) {
    fmt::print("Migrating from configuration version 0 to version 1\n");
    fmt::print("Your configuration file will be moved to {}\n", path_text(new_config));
    if (keep_current_config(new_config, *old_bytes)) move_file(old_config, new_config);
  }
  // The thumbnails folder belonged to the old configuration; without one
  // next to it, the folder may be somebody else's.
  if (old_config_is_kelpos && os::path_exists(".thumbnails")) {
    std::error_code ignored;
    fs::remove_all(".thumbnails", ignored);
  }
  const bool cache_is_kelpos =
      old_config_exists ? old_config_is_kelpos : file_is_kelpo_search_cache("cache.json");
  if (cache_is_kelpos && os::path_exists("cache.json")) move_file("cache.json", cache_file_path());

  Result<Settings> settings = load_settings();
  if (!settings) return;
  settings->config_version = 1;
  PlatformList platforms = load_platforms();
  auto texts = platform_settings_texts(platforms);
  platforms.clear();
  Status written = backup_config_before_write();
  if (written) written = write_settings(*settings, texts);
  if (!written) fmt::print(stderr, "Failed to load settings {}\n", written.error().detailed());
}

}  // namespace kelpo
