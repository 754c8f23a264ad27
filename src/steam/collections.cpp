#include "steam/collections.h"

#include <fmt/format.h>
#include <leveldb/env.h>
#include <leveldb/iterator.h>
#include <leveldb/options.h>
#include <leveldb/write_batch.h>

#include <algorithm>
#include <cstdarg>
#include <chrono>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <system_error>

#include "core/text.h"
#include "os/environment.h"
#include "os/file_lock.h"
#include "os/safe_write.h"
#include "steam/collection_store_text.h"
#include "steam/utils.h"
#include "os/file_status.h"
#include "os/read_file.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kOwnKeyMarker = "user-collections.kelpo";
constexpr std::string_view kCollectionsDbNotFound = "Collections db not found";

Result<std::string> read_whole_file(const fs::path& path) {
  auto bytes = os::read_file(path);
  if (!bytes) {
    return fail(fmt::format("Could not read {}: {}", path_text(path), os_error_text(bytes.error())));
  }
  return std::move(*bytes);
}

CloudCollectionList new_entries(std::span<const NewCollection> collections, std::uint64_t timestamp) {
  CloudCollectionList entries;
  entries.reserve(collections.size());
  for (const NewCollection& collection : collections) {
    ActualSteamCollection record = make_cloud_collection(collection.name, collection.app_ids, timestamp);
    std::string entry_key = record.key;
    entries.push_back(CloudCollectionEntry{std::move(entry_key), std::move(record), {}});
  }
  return entries;
}

// Our records whose key is in `kept_keys` stay where they are, as read.
void replace_own_collections(CloudCollectionList& list, const CloudCollectionList& entries,
                             std::span<const std::string> kept_keys) {
  std::erase_if(list, [&](const CloudCollectionEntry& entry) {
    if (!is_own_collection(entry)) return false;
    const std::string& key = std::get<ActualSteamCollection>(entry.collection).key;
    return std::find(kept_keys.begin(), kept_keys.end(), key) == kept_keys.end();
  });
  list.insert(list.end(), entries.begin(), entries.end());
}

fs::path cloud_file_path(const fs::path& steam_folder, std::string_view user_id) {
  return steam_folder / "userdata" / path_from_text(user_id) / "config" / "cloudstorage" /
         "cloud-storage-namespace-1.json";
}

Status write_cloud_file(const fs::path& file, const CloudCollectionList& entries,
                        std::span<const std::string> kept_keys) {
  auto bytes = read_whole_file(file);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  if (!is_valid_utf8(*bytes)) {
    return fail(fmt::format("Could not read {}: stream did not contain valid UTF-8", path_text(file)));
  }
  auto list = read_cloud_collection_list(*bytes);
  if (!list) return fail(fmt::format("Could not read {}: {}", path_text(file), list.error().message()));
  replace_own_collections(*list, entries, kept_keys);
  auto written = os::write_file_atomically(file, write_cloud_collection_list(*list));
  if (!written) {
    return fail(fmt::format("Could not write {}: {}", path_text(file), os_error_text(written.error().error)));
  }
  return {};
}

constexpr std::int32_t kCollectionsNamespace = 1;

// A namespace of the store as read, to be written back in its encoding.
struct StoredNamespace {
  std::string key;
  std::int32_t number = 0;
  StorageEncoding encoding = StorageEncoding::Latin1;
  CloudCollectionList list;
};

Status write_store(const std::optional<fs::path>& local_app_data, std::string_view user_id,
                   const CloudCollectionList& entries, std::span<const std::string> kept_keys) {
  auto opened = open_steam_level_db(local_app_data);
  if (!opened) return std::unexpected(std::move(opened.error()));
  // Closed when this function returns, on every way out.
  std::unique_ptr<leveldb::DB> store = std::move(*opened);

  // Collections live in namespace 1, the one the cloud file
  // cloud-storage-namespace-1.json mirrors; the other namespaces hold other
  // settings of Steam's and stay exactly as they are.
  std::map<std::string, std::int32_t, std::less<>> namespace_keys;
  for (const auto& [number, text] : read_cloud_namespaces(*store, user_id)) {
    if (number != kCollectionsNamespace) continue;
    namespace_keys.emplace(collections_store_key(user_id, fmt::format("-{}", number)), number);
  }

  // Every key of the user's namespaces begins with these bytes, so only that
  // range of the store (which holds every web page's storage) is visited.
  const std::string prefix = collections_store_key(user_id, "");
  std::vector<StoredNamespace> found;
  {
    std::unique_ptr<leveldb::Iterator> it(store->NewIterator(leveldb::ReadOptions()));
    for (it->Seek(prefix); it->Valid() && it->key().starts_with(prefix); it->Next()) {
      const std::string_view key(it->key().data(), it->key().size());
      const auto match = namespace_keys.find(key);
      if (match == namespace_keys.end()) continue;
      const std::int32_t number = match->second;
      auto text = decode_storage_text(std::string_view(it->value().data(), it->value().size()));
      if (!text) {
        return fail(fmt::format("Could not read collections namespace {}: {}", number, text.error().message()));
      }
      auto list = read_cloud_collection_list(text->text);
      if (!list) {
        return fail(fmt::format("Could not read collections namespace {}: {}", number, list.error().message()));
      }
      found.push_back(StoredNamespace{std::string(key), number, text->encoding, std::move(*list)});
    }
    if (!it->status().ok()) {
      return fail(fmt::format("Could not go through the steam level database: {}", it->status().ToString()));
    }
  }

  // One batch: the store holds either every namespace updated or none.
  leveldb::WriteBatch batch;
  for (StoredNamespace& stored : found) {
    replace_own_collections(stored.list, entries, kept_keys);
    batch.Put(stored.key, encode_storage_text(write_cloud_collection_list(stored.list), stored.encoding));
  }
  leveldb::WriteOptions options;
  options.sync = true;
  const leveldb::Status status = store->Write(options, &batch);
  if (!status.ok()) {
    return fail(fmt::format("Could not write the steam level database: {}", status.ToString()));
  }
  return {};
}

// LevelDB otherwise rotates and writes a LOG file in the store's folder as
// soon as it is opened, before taking the lock: a store that Steam holds
// must stay untouched.
class SilentLogger final : public leveldb::Logger {
 public:
  void Logv(const char*, std::va_list) override {}
};

// The value of the index read as text: the leading encoding byte decides
// how; an unknown first byte is skipped when it is one ASCII character.
std::optional<std::string> namespace_index_text(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  if (bytes.front() == '\x00' || bytes.front() == '\x01') {
    auto decoded = decode_storage_text(bytes);
    if (!decoded) return std::nullopt;
    return std::move(decoded->text);
  }
  if (static_cast<unsigned char>(bytes.front()) >= 0x80) return std::nullopt;
  return lossy_utf8(bytes.substr(1));
}

}  // namespace

CollectionsPlace collections_place(const SteamSettings& settings) {
  CollectionsPlace place;
  if (auto steam_folder = steam_folder_path(settings)) place.steam_folder = std::move(*steam_folder);
  if (auto local_app_data = os::env_var("LOCALAPPDATA")) place.local_app_data = path_from_text(*local_app_data);
  return place;
}

std::string collection_id(std::string_view name) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string id = "kelpo-";
  id.reserve(id.size() + (name.size() + 2) / 3 * 4);
  auto byte = [&](size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(name[i])); };
  size_t i = 0;
  for (; i + 3 <= name.size(); i += 3) {
    const std::uint32_t bits = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    for (int shift = 18; shift >= 0; shift -= 6) id += kAlphabet[(bits >> shift) & 0x3F];
  }
  const size_t rest = name.size() - i;
  if (rest > 0) {
    const std::uint32_t bits = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
    id += kAlphabet[(bits >> 18) & 0x3F];
    id += kAlphabet[(bits >> 12) & 0x3F];
    if (rest == 2) id += kAlphabet[(bits >> 6) & 0x3F];
  }
  return id;
}

std::uint64_t current_collection_timestamp() {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

ActualSteamCollection make_cloud_collection(std::string_view name, std::span<const std::uint64_t> app_ids,
                                            std::uint64_t timestamp) {
  std::string id = collection_id(name);
  ActualSteamCollection record;
  record.key = "user-collections." + id;
  record.timestamp = timestamp;
  record.value = write_collection_value(
      CollectionValue{std::move(id), std::string(name), std::vector<std::uint64_t>(app_ids.begin(), app_ids.end()), {}});
  record.conflict_resolution_method = "custom";
  record.str_method_id = "union-collections";
  return record;
}

ActualSteamCollection make_cloud_collection(std::string_view name, std::span<const std::uint64_t> app_ids) {
  return make_cloud_collection(name, app_ids, current_collection_timestamp());
}

bool is_own_collection(const CloudCollectionEntry& entry) {
  const auto* live = std::get_if<ActualSteamCollection>(&entry.collection);
  return live != nullptr && live->key.find(kOwnKeyMarker) != std::string::npos;
}

void remove_own_collections(CloudCollectionList& list) { std::erase_if(list, is_own_collection); }

std::string collections_store_key(std::string_view user_id, std::string_view suffix) {
  std::string key = "_";
  key += kSteamWebOrigin;
  key += '\0';
  // The script's key is stored like any other browser text, with its
  // encoding byte: Latin-1 (0x01) for the numeric ids Steam uses.
  key += encode_storage_text(fmt::format("U{}-cloud-storage-namespace{}", user_id, suffix), StorageEncoding::Latin1);
  return key;
}

std::vector<std::pair<std::int32_t, std::string>> read_cloud_namespaces(leveldb::DB& store,
                                                                        std::string_view user_id) {
  std::string value;
  if (!store.Get(leveldb::ReadOptions(), collections_store_key(user_id, "s"), &value).ok()) return {};
  const auto text = namespace_index_text(value);
  if (!text) return {};
  // The parser would take a NUL byte for the end of the text and skip a
  // byte-order mark; an index holding either is not a JSON array.
  if (text->find('\0') != std::string::npos || text->starts_with(kUtf8ByteOrderMark)) return {};
  const auto index = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!index.is_array()) return {};
  std::vector<std::pair<std::int32_t, std::string>> namespaces;
  for (const auto& element : index) {
    if (!element.is_array() || element.size() != 2 || !element[0].is_number_integer() || !element[1].is_string()) {
      return {};
    }
    if (element[0].is_number_unsigned()) {
      const auto number = element[0].get<std::uint64_t>();
      if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return {};
      namespaces.emplace_back(static_cast<std::int32_t>(number), element[1].get<std::string>());
    } else {
      // Signed means written with a minus sign; "-0" is not an integer to
      // the index's readers.
      const auto number = element[0].get<std::int64_t>();
      if (number == 0 || number < std::numeric_limits<std::int32_t>::min()) return {};
      namespaces.emplace_back(static_cast<std::int32_t>(number), element[1].get<std::string>());
    }
  }
  return namespaces;
}

Result<std::unique_ptr<leveldb::DB>> open_steam_level_db(const std::optional<fs::path>& local_app_data) {
  if (!local_app_data) return fail(std::string(kCollectionsDbNotFound));
  const fs::path htmlcache = *local_app_data / "Steam" / "htmlcache";
  fs::path folder = htmlcache / "Default" / "Local Storage" / "leveldb";
  if (!os::path_exists(folder)) folder = htmlcache / "Local Storage" / "leveldb";
  if (!os::path_exists(folder)) return fail(std::string(kCollectionsDbNotFound));

  constexpr std::string_view kNotFound =
      "Could not find the steam level database, try to open and close steam once and synchronize again";
  // Without CURRENT there is no store; opening would still leave a LOCK file.
  if (!os::path_exists(folder / "CURRENT")) return fail(std::string(kNotFound));

  static SilentLogger silent;  // stateless, so one for every store
  leveldb::Options options;
  options.info_log = &silent;
  leveldb::DB* raw = nullptr;
  const leveldb::Status status = leveldb::DB::Open(options, path_text(folder), &raw);
  if (status.ok()) return std::unique_ptr<leveldb::DB>(raw);
  delete raw;
  const std::string message = status.ToString();
  // LevelDB names a lock held elsewhere ("lock ...") only once it has opened
  // the LOCK file. On Windows it opens that file sharing it only for
  // reading, which fails with a sharing violation while Steam's own store
  // has it open for writing: the store is just as much in use.
  if (status.IsIOError() &&
      (message.starts_with("IO error: lock ") || os::LockFile::is_held_elsewhere(folder / "LOCK"))) {
    return fail(
        "Could not lock the steam level database, make sure steam is turned off when running synchronizations");
  }
  if (status.IsNotFound() || (status.IsInvalidArgument() && message.find("does not exist") != std::string::npos)) {
    return fail(std::string(kNotFound));
  }
  return fail(fmt::format("Failed opening collections file: {}", message));
}

Status write_collections(const CollectionsPlace& place, std::string_view user_id,
                         std::span<const NewCollection> collections, std::span<const std::string> kept_names,
                         std::uint64_t timestamp) {
  const CloudCollectionList entries = new_entries(collections, timestamp);
  std::vector<std::string> kept_keys;
  kept_keys.reserve(kept_names.size());
  for (const std::string& name : kept_names) kept_keys.push_back("user-collections." + collection_id(name));
  // The file lies inside the Steam folder, so it exists only when the folder does.
  if (place.steam_folder) {
    const fs::path file = cloud_file_path(*place.steam_folder, user_id);
    if (os::path_exists(file)) return write_cloud_file(file, entries, kept_keys);
  }
  // Steam's localconfig.vdf is not touched on either road: Steam rebuilds
  // its collections line from cloud storage, and rewriting a VDF text
  // through a JSON reader could only damage the user's file.
  return write_store(place.local_app_data, user_id, entries, kept_keys);
}

Status write_collections(const CollectionsPlace& place, std::string_view user_id,
                         std::span<const NewCollection> collections, std::uint64_t timestamp) {
  return write_collections(place, user_id, collections, {}, timestamp);
}

Status write_collections(const CollectionsPlace& place, std::string_view user_id,
                         std::span<const NewCollection> collections, std::span<const std::string> kept_names) {
  return write_collections(place, user_id, collections, kept_names, current_collection_timestamp());
}

Status write_collections(const CollectionsPlace& place, std::string_view user_id,
                         std::span<const NewCollection> collections) {
  return write_collections(place, user_id, collections, {}, current_collection_timestamp());
}

}  // namespace kelpo
