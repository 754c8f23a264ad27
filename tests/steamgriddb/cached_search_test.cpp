/*
 * Tests CachedSearch, which maps a Steam app id to a name and a SteamGridDB game id and keeps the
 * map in a JSON file. find_game_id answers from the map when the app id is present. Otherwise it
 * prints "Searching for <name>", asks the server through the client, and stores only hits. The
 * file is read when a cache is constructed. save and set_game_id write it in compact form,
 * combining it with entries other caches saved meanwhile, while this cache's own corrections take
 * precedence. A malformed file reads as empty, and a failed write is reported on stderr without
 * losing the in-memory map.
 */
#include "steamgriddb/cached_search.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "loopback_server.h"
#include "test_support.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;
using testing::LoopbackServer;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// A SteamGridDB stand-in whose search answers "Quest" with games 42 and 43,
// "Broken" with a failure and anything else with no hit.
struct SearchServer {
  // `server` is declared before `client`, so it is constructed first and make_client can use its
  // address.
  LoopbackServer server;
  SteamGridDbClient client = make_client();

  SearchServer() {
    // One handler serves every path and picks its answer by how the request target ends.
    server.server().Get(".*", [](const httplib::Request& request, httplib::Response& response) {
      if (request.target.ends_with("/Quest")) {
        response.set_content(
            R"({"success":true,"data":[{"name":"Quest","verified":true,"id":42,"types":[]},)"
            R"({"name":"Quest 2","verified":true,"id":43,"types":[]}]})",
            "application/json");
      } else if (request.target.ends_with("/Broken")) {
        response.status = 500;
        response.set_content(R"({"success":false,"errors":["down"]})", "application/json");
      } else {
        response.set_content(R"({"success":true,"data":[]})", "application/json");
      }
    });
  }
  SteamGridDbClient make_client() {
    ArtworkServers servers;
    servers.steamgriddb = server.base();
    return SteamGridDbClient::new_client("key", servers);
  }
  // Every request the server receives counts as a search, so this measures how many lookups missed
  // the cache.
  std::size_t searches() const { return server.requests().size(); }
};

TEST(CachedSearch, SearchesOnceThenAnswersFromTheCacheAcrossRuns) {
  SearchServer api;
  TempDir dir;
  const fs::path file = dir / "kelpo" / "cache.json";
  {
    CachedSearch cache(api.client, file);
    ::testing::internal::CaptureStdout();
    // The result is a success holding an optional id: an empty optional means the search found no
    // game, and an error means the search failed.
    auto found = cache.find_game_id(7, "Quest");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Searching for Quest\n");
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, std::optional<std::uint64_t>(42));
    // find_game_id stores the hit only in memory. The file appears only after a save.
    EXPECT_FALSE(fs::exists(file)) << "nothing is written before a save";

    // A cached app id answers without a search and without a line, whatever the name.
    ::testing::internal::CaptureStdout();
    // Lookup is by app id alone, so a different name still returns the cached 42.
    auto again = cache.find_game_id(7, "Something else");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(*again, std::optional<std::uint64_t>(42));
    EXPECT_EQ(api.searches(), 1u);
    cache.save();
  }
  // Each entry is written as the app id as a string key, mapped to [name, game id], with no
  // blanks.
  EXPECT_EQ(read_file(file), R"({"7":["Quest",42]})");
  // A new cache reads the saved file when it is constructed, so app 7 needs no further search.
  CachedSearch reloaded(api.client, file);
  ::testing::internal::CaptureStdout();
  auto cached = reloaded.find_game_id(7, "Quest");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(*cached, std::optional<std::uint64_t>(42));
  EXPECT_EQ(api.searches(), 1u);
}

TEST(CachedSearch, NoHitAndFailedSearchStoreNothing) {
  SearchServer api;
  TempDir dir;
  CachedSearch cache(api.client, dir / "cache.json");
  ::testing::internal::CaptureStdout();
  // An empty search result succeeds with no id and is not stored, so the third call for app 1
  // searches again.
  auto none = cache.find_game_id(1, "Unknown Game");
  auto failed = cache.find_game_id(2, "Broken");
  auto none_again = cache.find_game_id(1, "Unknown Game");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Searching for Unknown Game\nSearching for Broken\nSearching for Unknown Game\n");
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  ASSERT_FALSE(failed);
  // A server error becomes a failed result with this text, and nothing is stored for app 2.
  EXPECT_EQ(failed.error().text(), R"(API reported status: None with errors: Some(["down"]))");
  EXPECT_FALSE(cache.entry(1));
  EXPECT_FALSE(cache.entry(2));
  EXPECT_EQ(cache.to_json(), "{}");
}

TEST(CachedSearch, FileRoundTripInCompactForm) {
  SearchServer api;
  TempDir dir;
  const fs::path file = dir / "cache.json";
  {
    CachedSearch cache(api.client, file);
    cache.save();
    EXPECT_EQ(read_file(file), "{}");
    // set_game_id writes the file at once. The largest 32-bit app id and 64-bit game id are kept
    // exactly. The quote, newline and backslash in the name are escaped, and the UTF-8 bytes are
    // written unchanged.
    cache.set_game_id(4294967295u, "Caf\xC3\xA9 \"Two\"\n\\", 18446744073709551615ull);
    EXPECT_EQ(read_file(file), "{\"4294967295\":[\"Caf\xC3\xA9 \\\"Two\\\"\\n\\\\\",18446744073709551615]}");
    // Two app ids may share a name and game id. Setting app 3 again replaces its entry.
    cache.set_game_id(3, "Same", 9);
    cache.set_game_id(4, "Same", 9);
    cache.set_game_id(3, "Renamed", 10);  // replaces, and rewrites the whole file
  }
  const std::string text = read_file(file);
  // The first space or newline in the file must be a space, so no line break is written before the
  // name that holds the only blank.
  EXPECT_EQ(text.find_first_of(" \n"), text.find(' '));  // the only blank is inside a name
  auto parsed = parse_search_cache(text);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->size(), 3u);
  EXPECT_EQ(parsed->at(3), std::pair(std::string("Renamed"), std::uint64_t{10}));
  EXPECT_EQ(parsed->at(4), std::pair(std::string("Same"), std::uint64_t{9}));
  EXPECT_EQ(parsed->at(4294967295u).second, 18446744073709551615ull);

  // No temporary file is left beside it.
  std::size_t entries = 0;
  // Only cache.json is in the folder, so saving leaves no other file behind.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST(CachedSearch, MalformedFileReadsAsEmptyAndIsReplacedBySave) {
  // Any bad entry makes the whole file read as empty. In "one good, one bad", app 8 is lost as
  // well, and the next save writes "{}".
  const std::pair<std::string, std::string> files[] = {
      {"syntax error", R"({"7":["Quest",42])"},
      {"negative id", R"({"7":["Quest",-42]})"},
      {"name not a number", R"({"abc":["Quest",42]})"},
      {"app id beyond 32 bits", R"({"4294967296":["Quest",42]})"},
      {"signed app id", R"({"+7":["Quest",42]})"},
      {"three items", R"({"7":["Quest",42,1]})"},
      {"id as text", R"({"7":["Quest","42"]})"},
      {"fractional id", R"({"7":["Quest",42.0]})"},
      {"not an object", R"([["Quest",42]])"},
      {"empty file", ""},
      {"one good, one bad", R"({"8":["Other",1],"7":["Quest",null]})"},
  };
  SearchServer api;
  for (const auto& [name, content] : files) {
    TempDir dir;
    write_file(dir / "cache.json", content);
    CachedSearch cache(api.client, dir / "cache.json");
    EXPECT_FALSE(cache.entry(7)) << name;
    EXPECT_FALSE(cache.entry(8)) << name;
    cache.save();
    EXPECT_EQ(read_file(dir / "cache.json"), "{}") << name;
  }
  TempDir dir;
  // When a key repeats, the later entry wins, and blanks around the object are accepted.
  write_file(dir / "cache.json", R"( {"7":["Old",1],"7":["New",2]} )");
  CachedSearch later_wins(api.client, dir / "cache.json");
  EXPECT_EQ(later_wins.entry(7), std::pair(std::string("New"), std::uint64_t{2}));
}

// A "download all" loads the cache, the user corrects a game on the Images
// page (another cache, saved at once), and the download saves later: the
// correction stays, and so does what the download found by searching.
TEST(CachedSearch, ALaterSaveKeepsCorrectionsAnotherCacheSaved) {
  // `download` loads apps 7 and 9, then finds app 8 by searching. `page` corrects app 7, finds app
  // 8 on its own, adds app 10 and saves. When `download` saves later, the file keeps all four
  // entries with page's correction of app 7. The save also updates download's own map.
  SearchServer api;
  TempDir dir;
  const fs::path file = dir / "cache.json";
  write_file(file, R"({"7":["Quest",42],"9":["Other",5]})");
  CachedSearch download(api.client, file);
  ::testing::internal::CaptureStdout();
  // value() throws if the search failed, which ends the test.
  ASSERT_EQ(download.find_game_id(8, "Quest").value(), std::optional<std::uint64_t>(42));
  {
    CachedSearch page(api.client, file);
    page.set_game_id(7, "Quest", 99);
    // Found by a search of its own: the other cache's word on app 8 is as good.
    ASSERT_EQ(page.find_game_id(8, "Quest").value(), std::optional<std::uint64_t>(42));
    page.set_game_id(10, "Hand made", 7);
  }
  download.save();
  (void)::testing::internal::GetCapturedStdout();
  auto saved = parse_search_cache(read_file(file));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->at(7).second, 99u);
  EXPECT_EQ(saved->at(8).second, 42u);
  EXPECT_EQ(saved->at(9).second, 5u);
  EXPECT_EQ(saved->at(10).second, 7u);
  EXPECT_EQ(download.entry(7), std::pair(std::string("Quest"), std::uint64_t{99}));

  // A correction made in this cache replaces what the file says.
  CachedSearch stale(api.client, file);
  {
    CachedSearch page(api.client, file);
    page.set_game_id(7, "Quest", 100);
  }
  stale.set_game_id(7, "Quest", 101);
  EXPECT_EQ(parse_search_cache(read_file(file))->at(7).second, 101u);
}

TEST(CachedSearch, FailedSaveIsReportedAndKeepsTheMap) {
  SearchServer api;
  TempDir dir;
  // A folder at the file's path makes every write fail.
  fs::create_directories(dir / "cache.json");  // a folder where the file should be
  CachedSearch cache(api.client, dir / "cache.json");
  ::testing::internal::CaptureStderr();
  // The write triggered by set_game_id fails, so a message goes to stderr, the entry stays in
  // memory, and the folder is left as it was.
  cache.set_game_id(7, "Quest", 42);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(err.starts_with("Failed saving searchmap : Could not write ")) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n') >= 1, true);
  EXPECT_EQ(cache.entry(7), std::pair(std::string("Quest"), std::uint64_t{42}));
  EXPECT_TRUE(fs::is_directory(dir / "cache.json"));
}

}  // namespace
}  // namespace kelpo
