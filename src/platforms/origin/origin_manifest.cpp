/*
 * Turns a LocalContent listing into ready Origin games. list_folder records each entry, or the
 * listing error in its place. collect_origin_games passes each good entry to
 * parse_origin_manifest. That function finds the folder's first ".mfst" file, reads it as UTF-8
 * and takes the offer id that follows the ready state.
 */
#include "platforms/origin/origin_manifest.h"

#include <string>
#include <string_view>

#include "core/text.h"
#include "os/read_file.h"

namespace kelpo {

namespace {

namespace fs = std::filesystem;

// The first file of the folder whose extension is exactly "mfst", in listing
// order; entries that cannot be read are passed over.
std::optional<fs::path> find_manifest(const fs::path& folder) {
  // Errors come back through error_code, not exceptions, so a folder that cannot be opened or
  // listed just yields no manifest.
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return std::nullopt;
  const fs::path wanted(".mfst");
  for (; it != fs::directory_iterator(); it.increment(error)) {
    // A failed increment ends the search, because the iterator cannot go on past it.
    if (error) break;
    const fs::path& path = it->path();
    // Extensions compare case-sensitively: the launchers write "mfst".
    if (path.extension().native() == wanted.native()) return path;
  }
  return std::nullopt;
}

std::optional<std::string> ready_game_id(std::string_view manifest) {
  // For "a=1&currentstate=kReadyToStart&id=X1&b=2" the id is "X1": the search for "&id=" begins at
  // the state, so an id written before it is ignored.
  const std::size_t state = manifest.find("currentstate=kReadyToStart");
  if (state == std::string_view::npos) return std::nullopt;
  const std::size_t key = manifest.find("&id=", state);
  if (key == std::string_view::npos) return std::nullopt;
  // 4 is the length of "&id=", so start points at the id's first character.
  const std::size_t start = key + 4;
  const std::size_t end = manifest.find('&', start);
  // An id with no closing '&' after it yields no game at all.
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(manifest.substr(start, end - start));
}

}  // namespace

std::optional<OriginGame> parse_origin_manifest(const fs::path& launcher_path,
                                                const fs::directory_entry& entry) {
  const std::optional<fs::path> manifest_path = find_manifest(entry.path());
  if (!manifest_path) return std::nullopt;
  const auto manifest = os::read_file(*manifest_path);
  if (!manifest || !is_valid_utf8(*manifest)) return std::nullopt;
  std::optional<std::string> id = ready_game_id(*manifest);
  if (!id) return std::nullopt;
  return OriginGame{
      .id = std::move(*id),
      .name = path_text(entry.path().filename()),
      .launcher_path = launcher_path,
  };
}

std::vector<OriginGame> collect_origin_games(std::span<const ListingEntry> listing,
                                             const fs::path& launcher_path) {
  std::vector<OriginGame> games;
  for (const ListingEntry& entry : listing) {
    // An entry holding a listing error is skipped, so such errors never reach the caller.
    if (!entry) continue;
    if (auto game = parse_origin_manifest(launcher_path, *entry)) games.push_back(std::move(*game));
  }
  return games;
}

std::expected<std::vector<ListingEntry>, std::error_code> list_folder(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return std::unexpected(error);
  std::vector<ListingEntry> entries;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    entries.emplace_back(*it);
  }
  // The error is placed after every entry listed before it, and collect_origin_games then skips
  // it.
  if (error) entries.emplace_back(std::unexpected(error));
  return entries;
}

}  // namespace kelpo
