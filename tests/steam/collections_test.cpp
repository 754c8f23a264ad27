/*
 * Checks how write_collections puts the generated collections where Steam reads them. It first
 * tries the user's cloud file under the Steam folder, and when that file is absent it uses Steam's
 * browser leveldb store under LocalAppData. Both paths drop earlier records of ours, identified by
 * the "kelpo-" id, unless their name is kept. They leave Steam's own records in place and append
 * the new ones. The tests build each layout in a temporary folder, stamp records with the fixed
 * kNow, and compare exact bytes afterwards. They also check that unreadable input, a locked store
 * and a missing store fail with their own messages and leave every byte as it was.
 */
#include "steam/collections.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <leveldb/db.h>
#include <leveldb/iterator.h>
#include <leveldb/options.h>
#include <signal.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/wait.h>
#endif
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "test_support.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using kelpo::testing::read_file;
using kelpo::testing::ScopedEnv;
using kelpo::testing::TempDir;
using kelpo::testing::write_file;

// Fixed stamp passed to the writers, so expected records can be compared byte for byte; it shows
// up as "timestamp":1700000000.
constexpr std::uint64_t kNow = 1700000000;

// The entry written for the collection "Epic" holding 3000000001 at kNow.
const std::string kEpicEntry =
    R"(["user-collections.kelpo-RXBpYw",{"key":"user-collections.kelpo-RXBpYw","timestamp":1700000000,"value":"{\"id\":\"kelpo-RXBpYw\",\"name\":\"Epic\",\"added\":[3000000001],\"removed\":[]}","conflictResolutionMethod":"custom","strMethodId":"union-collections"}])";
// The record written for "Playnite" with ids 7 and 8. Its value is a JSON object escaped into a
// string, and the id is "kelpo-" followed by the unpadded base64 of the name.
const std::string kPlayniteEntry =
    R"(["user-collections.kelpo-UGxheW5pdGU",{"key":"user-collections.kelpo-UGxheW5pdGU","timestamp":1700000000,"value":"{\"id\":\"kelpo-UGxheW5pdGU\",\"name\":\"Playnite\",\"added\":[7,8],\"removed\":[]}","conflictResolutionMethod":"custom","strMethodId":"union-collections"}])";

// Inputs matching kEpicEntry and kPlayniteEntry; results are expected in this order after Steam's
// records.
const std::vector<NewCollection> kEpicAndPlaynite = {{"Epic", {3000000001u}}, {"Playnite", {7, 8}}};
const std::vector<NewCollection> kEpicOnly = {{"Epic", {3000000001u}}};

// A record of Steam's own with a user's collection name.
const std::string kSteamEntryHead =
    R"(["user-collections.uc-Ab1",{"key":"user-collections.uc-Ab1","timestamp":1600000000,"value":"{\"id\":\"uc-Ab1\",\"name\":\")";
// The name is spliced raw into an already-escaped JSON string, so a name passed to steam_entry
// must need no escaping. The trailing "version" field must survive every rewrite.
const std::string kSteamEntryTail =
    R"(\",\"added\":[10],\"removed\":[]}","conflictResolutionMethod":"custom","strMethodId":"union-collections","version":"4"}])";
std::string steam_entry(const std::string& name) { return kSteamEntryHead + name + kSteamEntryTail; }
// A live record with the GOG id and an older stamp: every write drops it unless "GOG" is among the
// kept names.
const std::string kOldOwnEntry =
    R"(["user-collections.kelpo-R09H",{"key":"user-collections.kelpo-R09H","timestamp":1500000000,"value":"{}","conflictResolutionMethod":"custom","strMethodId":"union-collections"}])";

TEST(CollectionsPlace, TakesTheUsersSteamFolderAndLocalAppData) {
  struct Case {
    const char* name;
    std::optional<std::string> location;
    std::optional<std::string> program_files;
    std::optional<std::string> local_app_data;
    std::optional<fs::path> steam_folder;
    std::optional<fs::path> expected_local_app_data;
  };
  // Each case sets or clears both variables; a configured location beats PROGRAMFILES(X86) joined
  // with "Steam", and LocalAppData is taken as given.
  const std::vector<Case> cases = {
      {"configured location wins", "/games/Steam", "/pf", "/lad", fs::path("/games/Steam"), fs::path("/lad")},
      {"default folder", std::nullopt, "/pf", "/lad", fs::path("/pf") / "Steam", fs::path("/lad")},
      {"nothing resolves", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    ScopedEnv program_files("PROGRAMFILES(X86)", c.program_files);
    ScopedEnv local_app_data("LOCALAPPDATA", c.local_app_data);
    SteamSettings settings;
    settings.location = c.location;
    const CollectionsPlace place = collections_place(settings);
    EXPECT_EQ(place.steam_folder, c.steam_folder) << c.name;
    EXPECT_EQ(place.local_app_data, c.expected_local_app_data) << c.name;
  }
}

// The id is "kelpo-" plus base64 of the name's bytes with "=" padding dropped. "GOG" is three
// bytes, which give exactly "R09H". "Epic" is four bytes, so "RXBpYw" has lost its "==". The
// two-byte case shows the standard alphabet with '+' and '/', and an empty name leaves the bare
// prefix.
TEST(CollectionId, IsUnpaddedBase64OfTheName) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Epic", "kelpo-RXBpYw"},
      {"Playnite", "kelpo-UGxheW5pdGU"},
      {"GOG", "kelpo-R09H"},
      {"Origin/EA Desktop", "kelpo-T3JpZ2luL0VBIERlc2t0b3A"},
      {"Ubisoft Connect", "kelpo-VWJpc29mdCBDb25uZWN0"},
      {"itch", "kelpo-aXRjaA"},
      {"é", "kelpo-w6k"},
      {"\xFB\xFF", "kelpo-+/8"},
      {"", "kelpo-"},
  };
  for (const auto& [name, id] : cases) {
    EXPECT_EQ(collection_id(name), id) << name;
    EXPECT_EQ(collection_id(name).find('='), std::string::npos) << name;
  }
}

TEST(MakeCloudCollection, GivesTheEntryThatSteamReads) {
  const std::vector<std::uint64_t> ids = {3000000001u};
  // With an explicit timestamp the record serialises to kEpicEntry exactly, and
  // write_cloud_collection_list wraps the list in brackets.
  ActualSteamCollection record = make_cloud_collection("Epic", ids, kNow);
  CloudCollectionList list = {{record.key, record, {}}};
  EXPECT_EQ(write_cloud_collection_list(list), "[" + kEpicEntry + "]");

  // The overload without a timestamp stamps the current Unix time in seconds; bracketing it
  // between two clock reads checks that without depending on timing.
  const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  const std::uint64_t stamped = make_cloud_collection("Epic", ids).timestamp;
  const auto after = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  EXPECT_GE(stamped, static_cast<std::uint64_t>(before));
  EXPECT_LE(stamped, static_cast<std::uint64_t>(after));
}

// Only live records whose record key holds "user-collections.kelpo-" go, matched case-sensitively
// anywhere in the key (so "my-…" goes and "User-Collections…" stays). The entry key is ignored,
// and deleted records stay even with our id.
TEST(RemoveOwnCollections, RemovesLiveRecordsWithTheMarkerInTheirKey) {
  auto live = [](std::string entry_key, std::string key) {
    // Builds a live record with stamp 1 and value "{}" under separate entry and record keys, so
    // the test can tell which key is matched.
    return CloudCollectionEntry{std::move(entry_key), ActualSteamCollection{std::move(key), 1, "{}", {}, {}, {}}, {}};
  };
  CloudCollectionList list = {
      live("user-collections.uc-1", "user-collections.uc-1"),
      live("x", "my-user-collections.kelpo-x"),
      CloudCollectionEntry{"user-collections.kelpo-RXBpYw",
                           DeletedCollection{"user-collections.kelpo-RXBpYw", 1, true, "2"}, {}},
      live("user-collections.kelpo-entry-key-only", "user-collections.uc-2"),
      live("y", "user-collections.kelpo-R09H"),
      live("z", "User-Collections.kelpo-case"),
  };
  remove_own_collections(list);
  std::vector<std::string> kept;
  for (const auto& entry : list) kept.push_back(entry.entry_key);
  EXPECT_EQ(kept, (std::vector<std::string>{"user-collections.uc-1", "user-collections.kelpo-RXBpYw",
                                            "user-collections.kelpo-entry-key-only", "z"}));
}

// ---- The cloud file ----

struct CloudFixture {
  TempDir dir;
  // Mirrors a Steam install with a user "123" cloud file; LocalAppData exists only as a path and
  // holds no store.
  fs::path steam = dir / "Program Files" / "Steam";
  fs::path file = steam / "userdata" / "123" / "config" / "cloudstorage" / "cloud-storage-namespace-1.json";
  CollectionsPlace place{steam, dir / "AppData" / "Local"};
};

// Blanks and line breaks as Steam may leave them; the deleted record has our
// id and stays where it is, the old live one of ours goes.
std::string cloud_file_text() {
  // Steam's record carries a UTF-8 "é" in its name, and the foreign deleted record has an extra
  // "later" field; both must come back as read.
  return "[\n  " + steam_entry("Favoris é") + ",\n  " +
         R"(["user-collections.kelpo-RXBpYw", {"key": "user-collections.kelpo-RXBpYw", "timestamp": 1500000000, "is_deleted": true, "version": "3"}])" +
         ",\n  " + kOldOwnEntry + ",\n  " +
         R"(["user-collections.uc-Del",{"key":"user-collections.uc-Del","timestamp":1,"value":"{}","is_deleted":true,"later":[1]}])" +
         "\n]\n";
}

// Records are written back compactly: the blanks and line breaks inside the deleted record are
// gone, while field order, "version" and the unknown "later" field stay. The old live GOG record
// is removed, and the new records follow in input order.
TEST(WriteCollectionsFile, KeepsOtherRecordsInPlaceAndAppendsTheNewOnes) {
  CloudFixture fixture;
  write_file(fixture.file, cloud_file_text());
  ASSERT_TRUE(write_collections(fixture.place, "123", kEpicAndPlaynite, kNow));
  EXPECT_EQ(read_file(fixture.file),
            "[" + steam_entry("Favoris é") + "," +
                R"(["user-collections.kelpo-RXBpYw",{"key":"user-collections.kelpo-RXBpYw","timestamp":1500000000,"is_deleted":true,"version":"3"}])" +
                "," +
                R"(["user-collections.uc-Del",{"key":"user-collections.uc-Del","timestamp":1,"value":"{}","is_deleted":true,"later":[1]}])" +
                "," + kEpicEntry + "," + kPlayniteEntry + "]");
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(fixture.file.parent_path()), fs::directory_iterator()), 1);
}

// An empty input still removes our old records. Two collections with one name are not merged: both
// records are appended under the same key, in input order.
TEST(WriteCollectionsFile, EmptyListOnlyRemovesAndTwinNamesAreBothAppended) {
  struct Case {
    const char* name;
    std::vector<NewCollection> collections;
    std::string written;
  };
  const std::string twin =
      R"(["user-collections.kelpo-R09H",{"key":"user-collections.kelpo-R09H","timestamp":1700000000,"value":"{\"id\":\"kelpo-R09H\",\"name\":\"GOG\",\"added\":[1],\"removed\":[]}","conflictResolutionMethod":"custom","strMethodId":"union-collections"}])";
  const std::string twin2 =
      R"(["user-collections.kelpo-R09H",{"key":"user-collections.kelpo-R09H","timestamp":1700000000,"value":"{\"id\":\"kelpo-R09H\",\"name\":\"GOG\",\"added\":[2],\"removed\":[]}","conflictResolutionMethod":"custom","strMethodId":"union-collections"}])";
  const std::vector<Case> cases = {
      {"no collections", {}, "[" + steam_entry("A") + "]"},
      {"twice the same name", {{"GOG", {1}}, {"GOG", {2}}}, "[" + steam_entry("A") + "," + twin + "," + twin2 + "]"},
  };
  for (const Case& c : cases) {
    CloudFixture fixture;
    write_file(fixture.file, "[" + kOldOwnEntry + "," + steam_entry("A") + "]");
    ASSERT_TRUE(write_collections(fixture.place, "123", c.collections, kNow)) << c.name;
    EXPECT_EQ(read_file(fixture.file), c.written) << c.name;
  }
}

TEST(WriteCollectionsFile, UnreadableFileFailsAndStaysAsItWas) {
  // Each text must be rejected before anything is written. The cases are a truncated list, invalid
  // UTF-8, a deleted record without "version", an empty file, data after an embedded NUL, a UTF-8
  // byte-order mark, and nesting a million levels deep, which must come back as a read error like
  // the rest.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"not json", "[[\"a\","},
      {"not utf-8", "[\xFF]"s},
      {"deleted record without version", R"([["a",{"key":"a","timestamp":1,"is_deleted":true}]])"},
      {"empty file", ""},
      {"NUL byte and more after the list", "[]\0["s + kOldOwnEntry + "]"},
      {"byte-order mark", "\xEF\xBB\xBF[]"s},
      {"nested a million deep", "[[\"a\",{\"key\":\"a\",\"timestamp\":1,\"value\":\"v\",\"x\":" +
                                    std::string(1000000, '[') + std::string(1000000, ']') + "}]]"},
  };
  for (const auto& [name, text] : cases) {
    CloudFixture fixture;
    write_file(fixture.file, text);
    auto result = write_collections(fixture.place, "123", kEpicAndPlaynite, kNow);
    ASSERT_FALSE(result) << name;
    EXPECT_TRUE(result.error().message().starts_with("Could not read ")) << name << ": " << result.error().message();
    EXPECT_EQ(read_file(fixture.file), text) << name;
  }
}

#ifndef _WIN32  // a file-size limit in a forked child; on Windows see SafeWriteWindows
TEST(WriteCollectionsFile, FailedWriteLeavesTheFileByteIdentical) {
  CloudFixture fixture;
  const std::string original = cloud_file_text();
  write_file(fixture.file, original);
  // The size limit is set only in a forked child, so the parent's later reads and the other tests
  // are unaffected.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Reading is unaffected; writing the new file hits the size limit.
    signal(SIGXFSZ, SIG_IGN);
    // 64 bytes is far below the rewritten file, whose kEpicEntry alone is longer, so writing fails
    // while reading the old file works.
    rlimit limit{64, 64};
    setrlimit(RLIMIT_FSIZE, &limit);
    auto result = write_collections(fixture.place, "123", kEpicAndPlaynite, kNow);
    // The exit code carries the verdict to the parent, since the child's own gtest failures would
    // not be seen; _exit skips the copied process's test teardown.
    _exit(!result && result.error().message().starts_with("Could not write ") ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write should have failed with \"Could not write ...\"";
  // The original must be byte-identical and no partial or temporary file may be left beside it.
  EXPECT_EQ(read_file(fixture.file), original);
  EXPECT_EQ(std::distance(fs::directory_iterator(fixture.file.parent_path()), fs::directory_iterator()), 1);
}
#endif

// ---- Steam's browser store ----

using Entries = std::map<std::string, std::string>;

fs::path store_folder(const fs::path& local_app_data) {
  return local_app_data / "Steam" / "htmlcache" / "Default" / "Local Storage" / "leveldb";
}

// A failed open is reported as a test failure and yields an empty pointer.
std::unique_ptr<leveldb::DB> open_store(const fs::path& folder, bool create) {
  leveldb::Options options;
  options.create_if_missing = create;
  leveldb::DB* db = nullptr;
  leveldb::Status status = leveldb::DB::Open(options, folder.string(), &db);
  EXPECT_TRUE(status.ok()) << status.ToString();
  return std::unique_ptr<leveldb::DB>(db);
}

// The database closes when the pointer leaves this function, which releases leveldb's LOCK so
// write_collections can open the store afterwards.
void build_store(const fs::path& folder, const Entries& entries) {
  fs::create_directories(folder);
  auto db = open_store(folder, true);
  for (const auto& [key, value] : entries) ASSERT_TRUE(db->Put(leveldb::WriteOptions(), key, value).ok());
}

Entries read_store(const fs::path& folder) {
  auto db = open_store(folder, false);
  Entries entries;
  std::unique_ptr<leveldb::Iterator> it(db->NewIterator(leveldb::ReadOptions()));
  // Iterating from the first key copies every key and value, including ones the test did not name,
  // so an unexpected extra key fails the comparison.
  for (it->SeekToFirst(); it->Valid(); it->Next()) entries[it->key().ToString()] = it->value().ToString();
  return entries;
}

// Every file of the store's folder with its bytes. On Windows an open store
// holds some of its files (its log, its LOG) without read sharing: those
// give their size and last write time instead, which a write changes too.
Entries folder_files(const fs::path& folder) {
  Entries files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
#ifdef _WIN32
    // An ifstream that cannot open the file marks one held by the open store.
    if (!std::ifstream(entry.path(), std::ios::binary)) {
      WIN32_FILE_ATTRIBUTE_DATA data{};
      EXPECT_TRUE(GetFileAttributesExW(entry.path().c_str(), GetFileExInfoStandard, &data)) << name;
      files[name] = "held: size " + std::to_string(data.nFileSizeHigh) + ":" + std::to_string(data.nFileSizeLow) +
                    ", written " + std::to_string(data.ftLastWriteTime.dwHighDateTime) + ":" +
                    std::to_string(data.ftLastWriteTime.dwLowDateTime);
      continue;
    }
#endif
    files[name] = read_file(entry.path());
  }
  return files;
}

std::string utf16_value(std::u16string_view text) {
  // The leading 0x00 is the UTF-16 mark; the units follow low byte first, as the store keeps them.
  std::string out(1, '\0');
  for (char16_t unit : text) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  }
  return out;
}

// Widens byte by byte, which is only right for ASCII input such as the record templates.
std::u16string widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// The literal suffix keeps the embedded NUL that ends the origin part of every store key.
const std::string kOrigin = "_https://steamloopback.host\0"s;

// "\x01" marks the rest of the key as Latin-1. A suffix of "s" gives the user's namespace index,
// and "-N" gives namespace N.
std::string key_for(const std::string& user, const std::string& suffix) {
  return kOrigin + "\x01U" + user + "-cloud-storage-namespace" + suffix;
}

// The whole key text after the origin switches encoding, so "U日-…" becomes the 0x00 mark plus
// UTF-16, not just the user id.
TEST(CollectionsStore, KeysFollowTheBrowserLayout) {
  EXPECT_EQ(collections_store_key("123", "s"), "_https://steamloopback.host\0\x01U123-cloud-storage-namespaces"s);
  EXPECT_EQ(collections_store_key("123", "-7"), "_https://steamloopback.host\0\x01U123-cloud-storage-namespace-7"s);
  // A user id outside Latin-1 makes the browser store its key as UTF-16.
  EXPECT_EQ(collections_store_key("日", "s"), kOrigin + utf16_value(u"U日-cloud-storage-namespaces"));
}

TEST(CollectionsStore, ReadsTheNamespaceIndex) {
  using Namespaces = std::vector<std::pair<std::int32_t, std::string>>;
  struct Case {
    const char* user;
    std::optional<std::string> value;  // nullopt: no index key
    Namespaces namespaces;
  };
  // A malformed index gives an empty list rather than an error. The cases cover a missing key, an
  // empty value, non-JSON, a pair without a name, a non-string name, an object, trailing text, an
  // embedded NUL, a byte-order mark, "-0", 1.5, and numbers just outside the int32 range
  // (2147483648, -2147483649). The exact int32 limits and a first byte 'x' in place of 0x01 are
  // accepted.
  const std::vector<Case> cases = {
      {"1", "\x01[[1,\"a\"],[-2,\"b\"],[2147483647,\"\"]]"s, {{1, "a"}, {-2, "b"}, {2147483647, ""}}},
      {"2", utf16_value(u"[[3,\"日本\"]]"), {{3, "日本"}}},
      {"3", "x[[4,\"c\"]]"s, {{4, "c"}}},
      {"4", std::nullopt, {}},
      {"5", ""s, {}},
      {"6", "\x01not json"s, {}},
      {"7", "\x01[[1]]"s, {}},
      {"8", "\x01[[2147483648,\"a\"]]"s, {}},
      {"9", "\x01[[1.5,\"a\"]]"s, {}},
      {"10", "\x01[[1,2]]"s, {}},
      {"11", "\x01{}"s, {}},
      {"12", "\x01[[1,\"a\"]] x"s, {}},
      {"13", "\xC3\xA9[[1,\"a\"]]"s, {}},
      {"14", "\x01[[1,\"a\"]]\0[[2,\"b\"]]"s, {}},
      {"15", "x\xEF\xBB\xBF[[1,\"a\"]]"s, {}},
      {"16", "\x01[[-0,\"a\"]]"s, {}},
      {"17", "\x01[[-2147483648,\"a\"],[0,\"b\"]]"s, {{-2147483648, "a"}, {0, "b"}}},
      {"18", "\x01[[-2147483649,\"a\"]]"s, {}},
  };
  // All users' index keys share one store; a case with no value simply leaves its user without a
  // key.
  TempDir dir;
  Entries entries;
  for (const Case& c : cases) {
    if (c.value) entries[key_for(c.user, "s")] = *c.value;
  }
  build_store(dir / "db", entries);
  auto db = open_store(dir / "db", false);
  for (const Case& c : cases) EXPECT_EQ(read_cloud_namespaces(*db, c.user), c.namespaces) << "user " << c.user;
}

struct StoreFixture {
  TempDir dir;
  fs::path local_app_data = dir / "AppData" / "Local";
  fs::path folder = store_folder(local_app_data);
  // No Steam folder: the store is the only road.
  CollectionsPlace place{std::nullopt, local_app_data};
};

// Collections live in namespace 1; namespaces 2 and 3 hold other settings of
// Steam's and, like other users' and other pages' entries, stay byte for byte.
TEST(WriteCollectionsStore, RewritesOnlyNamespaceOneInItsEncoding) {
  const std::string steam_latin1 = steam_entry("Caf\xE9");  // "é" as the one byte 0xE9
  // A Steam record whose CJK name can only live in a UTF-16 value.
  const std::u16string steam_utf16 = widen(kSteamEntryHead) + u"日本" + widen(kSteamEntryTail);
  struct Case {
    const char* name;
    std::string namespace_1;
    std::string expected_1;
  };
  // Latin-1 stays Latin-1 with its one-byte "é", and UTF-16 stays UTF-16. An unmarked value comes
  // back marked 0x01. In each case our old record is removed and Steam's record keeps its relative
  // place.
  const Case cases[] = {
      {"Latin-1", "\x01[" + steam_latin1 + "," + kOldOwnEntry + "]",
       "\x01[" + steam_latin1 + "," + kEpicEntry + "," + kPlayniteEntry + "]"},
      {"UTF-16", utf16_value(u"[" + widen(kOldOwnEntry) + u"," + steam_utf16 + u"]"),
       utf16_value(u"[" + steam_utf16 + u"," + widen(kEpicEntry) + u"," + widen(kPlayniteEntry) + u"]")},
      {"without the leading 0x01", "[" + kOldOwnEntry + "]", "\x01[" + kEpicEntry + "," + kPlayniteEntry + "]"},
  };
  for (const Case& c : cases) {
    StoreFixture fixture;
    // The index names namespaces 1 to 4, yet only namespace 1 is rewritten; other users, another
    // origin's key, META and VERSION are there to catch stray writes.
    const Entries before = {
        {key_for("123", "s"), "\x01[[1,\"\"],[2,\"\"],[3,\"\"],[4,\"\"]]"},
        {key_for("123", "-1"), c.namespace_1},
        // Other namespaces: one that reads as a collection list with our
        // record in it, one in UTF-16, one that is no collection list at all.
        {key_for("123", "-2"), "\x01[" + kOldOwnEntry + "]"},
        {key_for("123", "-3"), utf16_value(u"[" + steam_utf16 + u"]")},
        {key_for("123", "-4"), "\x01{\"not\":\"a list\"}"},
        {key_for("456", "s"), "\x01[[1,\"\"]]"},
        {key_for("456", "-1"), "\x01[" + kOldOwnEntry + "]"},
        {"_https://store.steampowered.com\0\x01U123-cloud-storage-namespace-1"s, "\x01[]"},
        {"META:https://steamloopback.host", "meta"},
        {"VERSION", "1"},
    };
    build_store(fixture.folder, before);

    ASSERT_TRUE(write_collections(fixture.place, "123", kEpicAndPlaynite, kNow)) << c.name;

    // The expected store is the old one with only namespace 1 of user 123 replaced.
    Entries expected = before;
    expected[key_for("123", "-1")] = c.expected_1;
    EXPECT_EQ(read_store(fixture.folder), expected) << c.name;
  }
}

TEST(WriteCollectionsStore, UnmarkedValueIsReadWholeAndWrittenBackMarked) {
  StoreFixture fixture;
  // The leading '[' is not taken as a marker byte; the whole value is parsed as the list.
  build_store(fixture.folder, {{key_for("123", "s"), "\x01[[1,\"\"]]"}, {key_for("123", "-1"), "[" + kOldOwnEntry + "]"}});
  ASSERT_TRUE(write_collections(fixture.place, "123", kEpicOnly, kNow));
  EXPECT_EQ(read_store(fixture.folder)[key_for("123", "-1")], "\x01[" + kEpicEntry + "]");
}

// Without a namespace index for the user, nothing is written, not even the removal of our old
// record in namespace 1, and the call still reports success.
TEST(WriteCollectionsStore, WithoutIndexSucceedsAndChangesNothing) {
  StoreFixture fixture;
  const Entries before = {{key_for("123", "-1"), "\x01[" + kOldOwnEntry + "]"}, {"VERSION", "1"}};
  build_store(fixture.folder, before);
  ASSERT_TRUE(write_collections(fixture.place, "123", kEpicAndPlaynite, kNow));
  EXPECT_EQ(read_store(fixture.folder), before);
}

TEST(WriteCollectionsStore, UnreadableNamespaceFailsBeforeAnythingIsWritten) {
  // A value that is not a list, an odd-length UTF-16 body, a record with a key but neither a live
  // value nor a deletion, and a NUL inside the text all stop the write. The store, including
  // namespace 2 with our old record, must be unchanged.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"not a list", "\x01{}"s},
      {"utf-16 of odd length", "\x00[\x00]"s},
      {"record that is neither form", "\x01[[\"a\",{\"key\":\"a\"}]]"s},
      {"NUL byte inside the text", "\x01[]\x00["s + kOldOwnEntry + "]"},
  };
  for (const auto& [name, bad] : cases) {
    StoreFixture fixture;
    const Entries before = {
        {key_for("123", "s"), "\x01[[1,\"\"],[2,\"\"]]"},
        {key_for("123", "-1"), bad},
        {key_for("123", "-2"), "\x01[" + kOldOwnEntry + "]"},
    };
    build_store(fixture.folder, before);
    auto result = write_collections(fixture.place, "123", kEpicAndPlaynite, kNow);
    ASSERT_FALSE(result) << name;
    EXPECT_TRUE(result.error().message().starts_with("Could not read collections namespace 1: "))
        << name << ": " << result.error().message();
    EXPECT_EQ(read_store(fixture.folder), before) << name;
  }
}

const std::string kLockMessage =
    "Could not lock the steam level database, make sure steam is turned off when running synchronizations";

// A second handle in the same process holds leveldb's LOCK, so the write must fail with the lock
// message and not touch any file, the store's LOG included.
TEST(WriteCollectionsStore, StoreHeldByAnotherHandleIsLeftAlone) {
  StoreFixture fixture;
  const Entries before = {{key_for("123", "s"), "\x01[[1,\"\"]]"}, {key_for("123", "-1"), "\x01[" + kOldOwnEntry + "]"}};
  build_store(fixture.folder, before);
  {
    auto held = open_store(fixture.folder, false);
    const Entries files = folder_files(fixture.folder);
    auto result = write_collections(fixture.place, "123", kEpicAndPlaynite, kNow);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), kLockMessage);
    EXPECT_EQ(folder_files(fixture.folder), files) << "not even the store's LOG may change";
  }
  // Checked after the holding handle is closed, since read_store has to open the store itself.
  EXPECT_EQ(read_store(fixture.folder), before);
}

#ifndef _WIN32  // holds the store lock with fcntl in a forked child
TEST(WriteCollectionsStore, StoreLockedByAnotherProcessIsLeftAlone) {
  StoreFixture fixture;
  const Entries before = {{key_for("123", "s"), "\x01[[1,\"\"]]"}, {key_for("123", "-1"), "\x01[" + kOldOwnEntry + "]"}};
  build_store(fixture.folder, before);
  // ready tells the parent whether the child got the lock; done keeps the child holding it until
  // the parent has finished writing.
  int ready[2];
  int done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Holds the store's lock the way a running Steam does.
    int fd = open((fixture.folder / "LOCK").c_str(), O_RDWR);
    // A whole-file write lock (zero length, from the start) on LOCK, taken with F_SETLK so the
    // child never blocks.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool locked = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0;
    char byte = locked ? 'y' : 'n';
    (void)!write(ready[1], &byte, 1);
    (void)!read(done[0], &byte, 1);
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  const Entries files = folder_files(fixture.folder);
  auto result = write_collections(fixture.place, "123", kEpicAndPlaynite, kNow);
  // Compared while the lock is still held; the assertions on the result wait until the child is
  // released and reaped, so a failing ASSERT cannot leave it waiting on the pipe.
  EXPECT_EQ(folder_files(fixture.folder), files);
  (void)!write(done[1], &byte, 1);
  int status = 0;
  waitpid(child, &status, 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), kLockMessage);
  EXPECT_EQ(read_store(fixture.folder), before);
}
#endif

// Four cases in turn: no LocalAppData at all; an htmlcache folder without a leveldb folder in
// either place Steam uses; an empty leveldb folder, which must stay empty; and a corrupt CURRENT
// file, whose leveldb status text follows the prefix.
TEST(WriteCollectionsStore, MissingStoreHasItsMessage) {
  const std::string kNotFound =
      "Could not find the steam level database, try to open and close steam once and synchronize again";
  {
    auto result = write_collections(CollectionsPlace{std::nullopt, std::nullopt}, "123", kEpicAndPlaynite, kNow);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "Collections db not found");
  }
  {
    StoreFixture fixture;
    fs::create_directories(fixture.local_app_data / "Steam" / "htmlcache");
    auto result = write_collections(fixture.place, "123", kEpicAndPlaynite, kNow);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "Collections db not found");
  }
  {
    StoreFixture fixture;
    fs::create_directories(fixture.folder);
    auto result = write_collections(fixture.place, "123", kEpicAndPlaynite, kNow);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), kNotFound);
    EXPECT_TRUE(fs::is_empty(fixture.folder)) << "no LOCK file left in a folder without a store";
  }
  {
    StoreFixture fixture;
    build_store(fixture.folder, {{"VERSION", "1"}});
    write_file(fixture.folder / "CURRENT", "garbage");
    auto result = write_collections(fixture.place, "123", kEpicAndPlaynite, kNow);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().message().starts_with("Failed opening collections file: Corruption: "))
        << result.error().message();
  }
}

TEST(WriteCollectionsStore, SecondFolderServesWhenTheFirstIsMissing) {
  StoreFixture fixture;
  // The same layout without "Default"; it is used when the first folder is absent.
  const fs::path second = fixture.local_app_data / "Steam" / "htmlcache" / "Local Storage" / "leveldb";
  build_store(second, {{key_for("123", "s"), "\x01[[1,\"\"]]"}, {key_for("123", "-1"), "\x01[]"}});
  ASSERT_TRUE(write_collections(fixture.place, "123", kEpicOnly, kNow));
  EXPECT_EQ(read_store(second)[key_for("123", "-1")], "\x01[" + kEpicEntry + "]");
}

// The store is held open here, so any attempt on the store would fail with the lock message;
// success proves the cloud file alone was used.
TEST(WriteCollections, CloudFileWinsAndTheStoreIsNeverOpened) {
  CloudFixture fixture;
  write_file(fixture.file, "[]");
  const fs::path folder = store_folder(*fixture.place.local_app_data);
  build_store(folder, {{key_for("123", "s"), "\x01[[1,\"\"]]"}, {key_for("123", "-1"), "\x01[]"}});
  // Held open here, so the store road would fail.
  auto held = open_store(folder, false);
  ASSERT_TRUE(write_collections(fixture.place, "123", kEpicAndPlaynite, kNow));
  EXPECT_EQ(read_file(fixture.file), "[" + kEpicEntry + "," + kPlayniteEntry + "]");
}

// The cloudstorage folder exists, but without the file itself the store is written and the cloud
// file is not created.
TEST(WriteCollections, WithoutTheCloudFileTheStoreIsUsed) {
  // The Steam folder exists but the user has no cloud file.
  CloudFixture fixture;
  fs::create_directories(fixture.file.parent_path());
  const fs::path folder = store_folder(*fixture.place.local_app_data);
  build_store(folder, {{key_for("123", "s"), "\x01[[1,\"\"]]"}, {key_for("123", "-1"), "\x01[]"}});
  ASSERT_TRUE(write_collections(fixture.place, "123", kEpicOnly, kNow));
  EXPECT_EQ(read_store(folder)[key_for("123", "-1")], "\x01[" + kEpicEntry + "]");
  EXPECT_FALSE(fs::exists(fixture.file)) << "the store road never creates the cloud file";
}

// A platform whose scan failed keeps its collection as it was, in its place;
// the others' old records go and the new ones are appended. Both roads.
TEST(WriteCollections, KeptNamesStayAsReadOnBothRoads) {
  // Our Epic record from an earlier run; Epic is not kept, so it goes and the new Epic record is
  // appended.
  const std::string old_epic =
      R"(["user-collections.kelpo-RXBpYw",{"key":"user-collections.kelpo-RXBpYw","timestamp":1500000000,"value":"{}","conflictResolutionMethod":"custom","strMethodId":"union-collections"}])";
  const std::string before = "[" + old_epic + "," + kOldOwnEntry + "," + steam_entry("Mine") + "]";
  // kOldOwnEntry is the GOG record, so it stays in its place ahead of Steam's record.
  const std::vector<std::string> kept = {"GOG", "Playnite"};  // Playnite has no record: nothing to keep
  const std::string expected = "[" + kOldOwnEntry + "," + steam_entry("Mine") + "," + kEpicEntry + "]";

  CloudFixture cloud;
  write_file(cloud.file, before);
  ASSERT_TRUE(write_collections(cloud.place, "123", kEpicOnly, kept, kNow));
  EXPECT_EQ(read_file(cloud.file), expected);

  StoreFixture store;
  // The same list behind the Latin-1 mark must give the same result on the store path.
  build_store(store.folder, {{key_for("123", "s"), "\x01[[1,\"\"]]"}, {key_for("123", "-1"), "\x01" + before}});
  ASSERT_TRUE(write_collections(store.place, "123", kEpicOnly, kept, kNow));
  EXPECT_EQ(read_store(store.folder)[key_for("123", "-1")], "\x01" + expected);

  // Without kept names every old record of ours goes.
  write_file(cloud.file, before);
  // The overload without kept names treats the GOG record like any other old one of ours.
  ASSERT_TRUE(write_collections(cloud.place, "123", kEpicOnly, kNow));
  EXPECT_EQ(read_file(cloud.file), "[" + steam_entry("Mine") + "," + kEpicEntry + "]");
}

}  // namespace
}  // namespace kelpo
