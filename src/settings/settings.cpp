/*
 * Loads the Settings record by merging TOML tables in order, so a later table overrides an earlier
 * one. The built-in defaults come first, then config.toml. For the full load, the RUN_MODE file,
 * local.toml and the kelpo-* environment variables follow. The merged table is converted once, and
 * a placeholder auth key is dropped. The file also builds banned-image keys and checks, adds or
 * removes them in a SteamGridDbSettings list.
 */
#include "settings/settings.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/text.h"
#include "os/environment.h"
#include "settings/config_paths.h"
#include "settings/settings_layers.h"

namespace kelpo {
namespace fs = std::filesystem;

namespace {

// ConfigFile stops after config.toml; All also reads the working-directory files and the
// environment.
enum class Layers { ConfigFile, All };

Result<Settings> load_layers(Layers layers) {
  // The path goes through text, as the loader takes names as text; a part
  // without a Unicode form becomes U+FFFD (and then names no file).
  const fs::path config_file = path_from_text(path_text(config_file_path()));

  // The defaults are parsed first and are the base that every layer merges into.
  auto tree = parse_settings_text(DEFAULT_SETTINGS_TEXT, "the built-in default settings");
  if (!tree) return std::unexpected(tree.error());
  std::vector<fs::path> files = {config_file};
  if (layers == Layers::All) {
    const std::string mode = os::env_var("RUN_MODE").value_or("development");
    // Example: with RUN_MODE unset the name is "config/development", given without an extension.
    files.push_back(path_from_text("config/" + mode));
    files.emplace_back("local.toml");
  }
  for (const fs::path& name : files) {
    auto layer = read_optional_settings_file(name);
    // A file that exists but does not parse stops the whole load; an absent one is not an error.
    if (!layer) return std::unexpected(layer.error());
    // Merging in list order lets local.toml override the RUN_MODE file, which overrides
    // config.toml.
    merge_settings_tables(*tree, std::move(*layer));
  }
  // The environment merges last, so a kelpo-* variable overrides every file.
  if (layers == Layers::All) merge_settings_tables(*tree, environment_settings_table(os::all_env_vars()));

  auto settings = settings_from_table(*tree);
  if (!settings) return std::unexpected(settings.error());
  // The check runs after all merging, so the placeholder is dropped whichever layer left it.
  if (settings->steamgrid_db.auth_key == AUTH_KEY_PLACEHOLDER) {
    settings->steamgrid_db.auth_key.reset();
  }
  return settings;
}

}  // namespace

Result<Settings> load_settings() { return load_layers(Layers::All); }

Result<Settings> load_config_file_settings() { return load_layers(Layers::ConfigFile); }

std::string banned_image_key(std::uint32_t app_id, ImageKind kind) {
  return fmt::format("{}-{}", app_id, display_name(kind));
}

bool is_image_banned(const SteamGridDbSettings& settings, ImageKind kind, std::uint32_t app_id) {
  return std::ranges::find(settings.banned_images, banned_image_key(app_id, kind)) !=
         settings.banned_images.end();
}

bool is_image_banned(const Settings& settings, ImageKind kind, std::uint32_t app_id) {
  return is_image_banned(settings.steamgrid_db, kind, app_id);
}

void set_image_banned(SteamGridDbSettings& settings, ImageKind kind, std::uint32_t app_id,
                      bool banned) {
  const std::string key = banned_image_key(app_id, kind);
  auto& list = settings.banned_images;
  // Checking first keeps a repeated ban from adding a second copy; std::erase then removes every
  // equal entry.
  const bool found = std::ranges::find(list, key) != list.end();
  if (found && !banned) {
    std::erase(list, key);
  } else if (!found && banned) {
    list.push_back(key);
  }
}

}  // namespace kelpo
