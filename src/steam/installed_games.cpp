/*
 * Lists installed Steam games: it resolves the Steam folder, reads libraryfolders.vdf for the
 * library folders, then parses every .acf manifest in each library's steamapps folder.
 * library_folders builds the de-duplicated folder list, read_manifest turns one manifest into a
 * SteamGame through read_vdf_file and parse_app_id, and find_installed_steam_games drives both and
 * sorts the result. No failure becomes an error; it only leaves a game or library out.
 */
#include "steam/installed_games.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>

#include "core/text.h"
#include "os/file_status.h"
#include "os/read_file.h"
#include "steam/text_vdf.h"
#include "steam/utils.h"

namespace kelpo {
namespace fs = std::filesystem;

namespace {

// Empty text is false, so "" and a lone "+" are rejected; only ASCII 0 to 9 count, whatever the
// locale.
bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An unsigned 32-bit decimal: an optional "+" and then digits only.
std::optional<std::uint32_t> parse_app_id(std::string_view text) {
  // Only one plus is removed: "++5" leaves "+5", which all_digits rejects.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (!all_digits(text)) return std::nullopt;
  std::uint32_t value = 0;
  // Digits alone do not bound the value: "4294967296" gives result_out_of_range and so nullopt,
  // while "4294967295" parses.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The parsed text of a UTF-8 KeyValues file, or nothing.
std::optional<VdfNode> read_vdf_file(const fs::path& path) {
  auto bytes = os::read_file(path);
  // Bytes rejected by is_valid_utf8 are never parsed, and a parse failure's message is dropped
  // here, so both come back as nullopt.
  if (!bytes || !is_valid_utf8(*bytes)) return std::nullopt;
  auto root = parse_text_vdf(*bytes);
  if (!root) return std::nullopt;
  return std::move(*root);
}

// The steamapps folders the library file lists, each once, in file order.
std::vector<fs::path> library_folders(const fs::path& steam_folder) {
  const fs::path library_file = steam_folder / "steamapps" / "libraryfolders.vdf";
  // This fallback folder is not checked for existence; the directory iterator in
  // find_installed_steam_games skips it if it cannot be opened.
  if (!os::path_exists(library_file)) return {steam_folder / "steamapps"};

  std::optional<VdfNode> root = read_vdf_file(library_file);
  // A library file that exists but cannot be read or parsed gives no library at all, not the
  // fallback folder.
  if (!root) return {};
  const VdfNode* folders = root->find("libraryfolders");
  if (folders == nullptr || !folders->is_block) return {};

  std::vector<fs::path> libraries;
  std::set<fs::path> seen;
  for (const VdfNode& entry : folders->children) {
    const std::string* path = nullptr;
    if (entry.is_block) {
      path = entry.find_value("path");
    } else if (all_digits(entry.key)) {
      path = &entry.value;  // the older layout: "1" "D:\\SteamLibrary"
    }
    if (path == nullptr || path->empty()) continue;
    fs::path library = path_from_text(*path) / "steamapps";
    // A library listed twice would list each of its games twice.
    if (seen.insert(library.lexically_normal()).second) libraries.push_back(std::move(library));
  }
  return libraries;
}

// Needs a top-level AppState block holding both text values; lookups ignore ASCII case, so "appID"
// matches too.
std::optional<SteamGame> read_manifest(const fs::path& path) {
  std::optional<VdfNode> root = read_vdf_file(path);
  if (!root) return std::nullopt;
  const VdfNode* state = root->find("AppState");
  if (state == nullptr || !state->is_block) return std::nullopt;
  const std::string* app_id_text = state->find_value("appid");
  const std::string* name = state->find_value("name");
  if (app_id_text == nullptr || name == nullptr) return std::nullopt;
  std::optional<std::uint32_t> app_id = parse_app_id(*app_id_text);
  if (!app_id) return std::nullopt;
  return SteamGame{*name, *app_id};
}

}  // namespace

std::vector<SteamGame> find_installed_steam_games(const SteamSettings& settings) {
  auto steam_folder = steam_folder_path(settings);
  if (!steam_folder) return {};

  std::vector<SteamGame> games;
  for (const fs::path& library : library_folders(*steam_folder)) {
    std::error_code ec;
    // The error_code overloads keep a missing library from throwing: a library that cannot be
    // opened is skipped, and a failure partway through keeps the games already found and moves on
    // to the next library.
    fs::directory_iterator it(library, ec);
    if (ec) continue;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      if (it->path().extension() != ".acf") continue;
      if (auto game = read_manifest(it->path())) games.push_back(std::move(*game));
    }
  }
  // Stable, so equal names keep library order and then directory order; std::string compares
  // bytes, so every uppercase ASCII letter sorts before every lowercase one.
  std::stable_sort(games.begin(), games.end(),
                   [](const SteamGame& a, const SteamGame& b) { return a.name < b.name; });
  return games;
}

}  // namespace kelpo
