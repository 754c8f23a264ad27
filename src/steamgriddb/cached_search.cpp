/*
 * Implements the cached lookup of SteamGridDB game ids. The constructor loads the map from the
 * file; find_game_id answers from the map or searches the client and stores the first hit as
 * searched; set_game_id stores a hand-set entry and saves at once. store records each app id in
 * set_by_hand_ or searched_. save uses those two sets to merge this cache's own entries into a
 * fresh read of the file before writing it. The map and both sets share mutex_, and a process-wide
 * mutex makes saves take turns.
 */
#include "steamgriddb/cached_search.h"

#include <fmt/format.h>

#include <charconv>
#include <mutex>
#include <nlohmann/json.hpp>

#include "core/json_reader.h"
#include "core/report.h"
#include "os/read_file.h"
#include "settings/config_paths.h"

namespace kelpo {
namespace {

// Accepts only a non-empty run of ASCII digits that fits in 32 bits: "42" gives 42, while "",
// "-1", "+1" and " 1" give nothing. "4294967296" passes the digit loop, but from_chars reports it
// out of range, so it gives nothing too.
std::optional<std::uint32_t> app_id_of(std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), value);
  if (error != std::errc() || end != name.data() + name.size()) return std::nullopt;
  return value;
}

std::string json_string(const std::string& text) {
  // Names come from shortcuts files; a byte that is not UTF-8 is written as
  // U+FFFD rather than failing the whole save.
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

using CacheMap = std::unordered_map<std::uint32_t, std::pair<std::string, std::uint64_t>>;

// Members come in the unordered map's iteration order, not sorted, and app ids are written as
// quoted decimal names, e.g. {"42":["Alpha",7]}.
std::string json_of(const CacheMap& map) {
  std::string out;
  out.reserve(128);
  out += '{';
  bool first = true;
  for (const auto& [app_id, entry] : map) {
    if (!first) out += ',';
    first = false;
    out += fmt::format("\"{}\":[{},{}]", app_id, json_string(entry.first), entry.second);
  }
  out += '}';
  return out;
}

// A missing file, an error while checking for it, a failed read and text that parse_search_cache
// rejects all give an empty map.
CacheMap read_cache_file(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::exists(file, error) || error) return {};
  auto text = os::read_file(file);
  if (!text) return {};
  auto map = parse_search_cache(*text);
  return map ? std::move(*map) : CacheMap{};
}

// Saves of every cache in the process take turns, so no merge reads a file
// that another save is about to replace.
std::mutex& save_mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

std::optional<std::unordered_map<std::uint32_t, std::pair<std::string, std::uint64_t>>>
parse_search_cache(std::string_view text) {
  // One bad member rejects the whole text rather than keeping the good members.
  auto root = json::parse(text);
  if (!root || !root->is_object()) return std::nullopt;
  std::unordered_map<std::uint32_t, std::pair<std::string, std::uint64_t>> map;
  for (const json::Member& member : root->members()) {
    const std::optional<std::uint32_t> app_id = app_id_of(member.key);
    const json::Node& value = member.value;
    if (!app_id || !value.is_array() || value.elements().size() != 2) return std::nullopt;
    const json::Node& name = value.elements()[0];
    const json::Node& game_id = value.elements()[1];
    if (!name.is_string() || game_id.kind() != json::Node::Kind::Unsigned) return std::nullopt;
    map.insert_or_assign(*app_id, std::pair(name.text(), game_id.unsigned_integer()));
  }
  return map;
}

// read_cache_file(file_) relies on file_ being declared before map_, so the path has already been
// moved in when the map is loaded.
CachedSearch::CachedSearch(const SteamGridDbClient& client, std::filesystem::path file)
    : client_(client), file_(std::move(file)), map_(read_cache_file(file_)) {}

std::string CachedSearch::to_json() const {
  std::shared_lock lock(mutex_);
  return json_of(map_);
}

void CachedSearch::save(ErrorLines* errors) {
  // The turn is held from the re-read to the write, so no other save can replace the file in
  // between.
  std::lock_guard turn(save_mutex());
  CacheMap merged = read_cache_file(file_);
  {
    std::shared_lock lock(mutex_);
    // at() cannot throw here: store puts an app id into map_ before adding it to either set, and
    // nothing removes entries from map_.
    for (std::uint32_t app_id : set_by_hand_) merged.insert_or_assign(app_id, map_.at(app_id));
    for (std::uint32_t app_id : searched_) merged.try_emplace(app_id, map_.at(app_id));
  }
  // map_ is replaced only after a successful write, so on failure this cache keeps its own view.
  Status written = write_config_folder_file(file_, json_of(merged));
  if (!written) {
    print_error_line(errors, fmt::format("Failed saving searchmap : {}", written.error().detailed()),
                     fmt::format("Failed saving searchmap : {}", written.error().plain()));
    return;
  }
  // store may have run during the write. For example, if find_game_id stored app 42 as searched,
  // it is re-applied here and reaches the next file unless the file already holds 42.
  std::unique_lock lock(mutex_);
  // What this cache stored since the merge was read stays its own.
  for (std::uint32_t app_id : set_by_hand_) merged.insert_or_assign(app_id, map_.at(app_id));
  for (std::uint32_t app_id : searched_) merged.try_emplace(app_id, map_.at(app_id));
  map_ = std::move(merged);
}

void CachedSearch::store(std::uint32_t app_id, std::string name, std::uint64_t game_id, bool by_hand) {
  std::unique_lock lock(mutex_);
  map_.insert_or_assign(app_id, std::pair(std::move(name), game_id));
  if (by_hand) {
    set_by_hand_.insert(app_id);
    // An app id lives in one set at a time, so a hand-set entry is never demoted to a fill-only
    // one.
    searched_.erase(app_id);
  } else {
    searched_.insert(app_id);
  }
}

void CachedSearch::set_game_id(std::uint32_t app_id, std::string name, std::uint64_t game_id) {
  store(app_id, std::move(name), game_id, true);
  save();
}

std::optional<std::pair<std::string, std::uint64_t>> CachedSearch::entry(
    std::uint32_t app_id) const {
  std::shared_lock lock(mutex_);
  auto found = map_.find(app_id);
  if (found == map_.end()) return std::nullopt;
  return found->second;
}

ClientResult<std::optional<std::uint64_t>> CachedSearch::find_game_id(std::uint32_t app_id,
                                                                      std::string_view name) {
  // entry takes and releases its own shared lock, so no lock is held during the search below.
  if (auto cached = entry(app_id)) return cached->second;
  fmt::print("Searching for {}\n", name);
  auto hits = client_.search(name);
  if (!hits) return std::unexpected(std::move(hits.error()));
  // No hit gives an empty optional and leaves the map untouched, so the same name is searched
  // again on the next call.
  if (hits->empty()) return std::optional<std::uint64_t>();
  const std::uint64_t game_id = hits->front().id;
  // Two threads missing the same app id may both search; the later store wins.
  store(app_id, std::string(name), game_id, false);
  return game_id;
}

}  // namespace kelpo
