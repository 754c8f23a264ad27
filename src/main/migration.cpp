#include "main/migration.h"

#include <fmt/format.h>

#include <toml++/toml.h>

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

bool file_has_config_version(const fs::path& path) {
  auto bytes = os::read_file(path);
  return bytes && has_config_version(*bytes);
}

// True when rewriting a config.toml of these bytes would drop some of its
// text, so that the rewrite first keeps a copy of it as config.toml.bak.
bool rewrite_keeps_a_copy(const std::string& bytes) {
  if (!is_valid_utf8(bytes)) return true;
  return !sections_lost_on_write(split_settings_sections(bytes)).empty();
}

// A version-1 config.toml in the configuration folder is about to be
// replaced by an old one from the working directory: keep it, as
// config.toml.bak, or as config.toml.v1.bak when the rewrite of the old one
// will need config.toml.bak for a copy of its own text.
void keep_current_config(const fs::path& target, const fs::path& old_config) {
  auto bytes = os::read_file(target);
  if (!bytes || !has_config_version(*bytes)) return;
  auto old_bytes = os::read_file(old_config);
  fs::path backup = target;
  backup += old_bytes && rewrite_keeps_a_copy(*old_bytes) ? ".v1.bak" : ".bak";
  if (os::write_file_atomically(backup, *bytes, os::WriteOptions{.owner_only = true})) {
    fmt::print("Your current configuration file was kept as {}\n", path_text(backup));
  }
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
  const bool old_config_is_version_0 = old_config_exists && !file_has_config_version(old_config);
  if (old_config_exists && !same_file(old_config, new_config)) {
    fmt::print("Migrating from configuration version 0 to version 1\n");
    fmt::print("Your configuration file will be moved to {}\n", path_text(new_config));
    keep_current_config(new_config, old_config);
    move_file(old_config, new_config);
  }
  // The thumbnails folder belonged to the old configuration; without one
  // next to it, the folder may be somebody else's.
  if (old_config_is_version_0 && os::path_exists(".thumbnails")) {
    std::error_code ignored;
    fs::remove_all(".thumbnails", ignored);
  }
  if (os::path_exists("cache.json")) move_file("cache.json", cache_file_path());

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
