/*
 * Tests the image tasks against a local test HTTP server reached through ArtworkServers. Each task
 * is called directly and sends its outcome as a LoadState on a watch channel created with
 * LoadLoading; loaded() then reads that final value. The tests cover the grid id lookup with its
 * cache, the listing query each ImageKind builds, the candidate list with thumbnail paths,
 * searching games, and download_picked_image. Picked downloads share a PickDownloads, and each
 * call takes a number from next_pick_number, so that when several picks of one kind overlap, only
 * the newest pick's file survives.
 */
#include "app/images/image_tasks.h"

#include <gtest/gtest.h>

#include <thread>

#include "images_server.h"
#include "steamgriddb/cached_search.h"
#include "steamgriddb_client/request_urls.h"
#include "test_support.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;

// `api` is declared before `servers` because make_servers() reads api.base() while `servers` is
// initialised. Both hosts point at the local server, and the short connect and stall limits make
// failing requests end quickly.
struct TaskWorld {
  testing::TempDir dir;
  testing::ImagesServer api;
  ArtworkServers servers = make_servers();
  ArtworkServers make_servers() const {
    ArtworkServers s;
    s.steamgriddb = api.base();
    s.steam_cdn = api.base();
    s.limits.connect_timeout = std::chrono::seconds(5);
    s.limits.stall_timeout = std::chrono::seconds(2);
    return s;
  }
  fs::path cache_file() const { return dir / "cache.json"; }
  fs::path user() const { return dir / "userdata" / "42"; }
  // Grid images live in userdata/42/config/grid, where the picked-image tests write their files.
  fs::path grid() const { return user() / "config" / "grid"; }
};

// The tasks have already sent their value when they return, so a single read is enough. If the
// state is not Loaded, the check fails and a default T is returned so the test can go on and
// report more.
template <typename T>
T loaded(const WatchReceiver<LoadState<T>>& receiver) {
  auto state = receiver.read();
  EXPECT_TRUE(is_loaded(state));
  return is_loaded(state) ? std::get<Loaded<T>>(state).result : T{};
}

// Covers four outcomes. A cached id (app 7 gives 99) is returned without searching or printing.
// Otherwise the first search hit is used ("Portal" gives 11, not 12). A search with no hits gives
// no id and no error. A refused key gives an error containing "Invalid API key".
TEST(GridIdLookup, CachedIdWithoutSearchingElseFirstHitNothingOrTheError) {
  TaskWorld world;
  world.api.games["Portal"] = {{11, "Portal"}, {12, "Portal 2"}};
  world.api.reject_key = "bad";
  {
    const SteamGridDbClient client = SteamGridDbClient::new_client("key", world.servers);
    CachedSearch cache(client, world.cache_file());
    cache.set_game_id(7, "Known", 99);
  }
  struct Case {
    const char* key;
    const char* name;
    std::uint32_t app_id;
    std::optional<std::uint64_t> id;
    bool error;
    bool prints;
  };
  const std::vector<Case> cases = {
      {"key", "Known", 7, 99, false, false},
      {"key", "Portal", 8, 11, false, true},
      {"key", "Nothing", 9, std::nullopt, false, true},
      {"bad", "Portal", 10, std::nullopt, true, true},
  };
  for (const Case& c : cases) {
    // Each case gets a new channel starting at LoadLoading, so the value read back comes from this
    // case's task.
    auto [sender, receiver] = make_watch_channel<GridIdState>(LoadLoading{});
    ::testing::internal::CaptureStdout();
    grid_id_lookup_task(c.key, c.name, std::move(sender), c.app_id, world.cache_file(), world.servers);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const GridIdLookup lookup = loaded(receiver);
    EXPECT_EQ(lookup.id, c.id) << c.name;
    EXPECT_EQ(lookup.error.has_value(), c.error) << c.name;
    if (lookup.error) {
      EXPECT_NE(lookup.error->find("Invalid API key"), std::string::npos) << *lookup.error;
    }
    EXPECT_EQ(out, c.prints ? fmt::format("Searching for {}\n", c.name) : "") << c.name;
    // The API key text must never appear in what the task prints.
    EXPECT_EQ(out.find("bad"), std::string::npos);
  }
  // The lookup keeps what it found to itself: cache.json still holds only
  // the entry the user set.
  EXPECT_EQ(testing::read_file(world.cache_file()), R"({"7":["Known",99]})");
}

// The path segment depends on the kind, and WideGrid and BigPicture both ask for "grids" with a
// dimensions filter. The nsfw flag maps true to "nsfw=any" and false to "nsfw=false". For example,
// Grid with nsfw gives "B/grids/game/5?nsfw=any".
TEST(CandidateQuery, KindsAskForTheirListingWithOnlyTheNsfwFilter) {
  struct Case {
    ImageKind kind;
    bool nsfw;
    const char* segment;
    const char* query;
  };
  const std::vector<Case> cases = {
      {ImageKind::Hero, false, "heroes", "nsfw=false"},
      {ImageKind::Grid, true, "grids", "nsfw=any"},
      {ImageKind::WideGrid, false, "grids", "dimensions=920x430,460x215&nsfw=false"},
      {ImageKind::BigPicture, false, "grids", "dimensions=920x430,460x215&nsfw=false"},
      {ImageKind::Logo, false, "logos", "nsfw=false"},
      {ImageKind::Icon, true, "icons", "nsfw=any"},
  };
  for (const Case& c : cases) {
    const ImageQuery query = candidate_query(c.kind, c.nsfw);
    EXPECT_EQ(path_segment(query), c.segment) << variant_name(c.kind);
    const std::uint64_t id = 5;
    EXPECT_EQ(images_url("B", std::span(&id, 1), query), fmt::format("B/{}/game/5?{}", c.segment, c.query))
        << variant_name(c.kind);
  }
}

// The candidates keep the listing's order, and each thumbnail's extension follows the listed MIME
// type (png, jpg).
TEST(PossibleImages, ListedInOrderWithThumbnailPathsAndAnEmptyListOnFailure) {
  TaskWorld world;
  world.api.listings["grids"] = {{"image/png", {255, 0, 0}}, {"image/jpeg", {0, 255, 0}}};
  auto [sender, receiver] = make_watch_channel<PossibleImagesState>(LoadLoading{});
  find_possible_images_task("key", std::move(sender), 5, false, ImageKind::WideGrid, world.dir / "thumbnails",
                            world.servers);
  const auto candidates = loaded(receiver);
  ASSERT_EQ(candidates.size(), 2u);
  EXPECT_EQ(candidates[0].thumbnail_path, world.dir / "thumbnails" / "100.png");
  EXPECT_EQ(candidates[1].thumbnail_path, world.dir / "thumbnails" / "101.jpg");
  EXPECT_EQ(candidates[1].url, world.api.base() + "/img/1.jpg");
  EXPECT_EQ(candidates[1].thumbnail_url, world.api.base() + "/thumb/1.jpg");
  // Exactly one listing request reached the server, and it carried the WideGrid dimensions filter.
  EXPECT_EQ(world.api.targets_from("/api/v2/grids/game/5"),
            std::vector<std::string>{"/api/v2/grids/game/5?dimensions=920x430,460x215&nsfw=false"});

  // With the SteamGridDB host unreachable, the task sends an empty list instead of an error.
  ArtworkServers nowhere = world.servers;
  nowhere.steamgriddb = "http://127.0.0.1:1";
  auto [failed_sender, failed] = make_watch_channel<PossibleImagesState>(LoadLoading{});
  find_possible_images_task("key", std::move(failed_sender), 5, false, ImageKind::Grid, world.dir.path(), nowhere);
  EXPECT_TRUE(loaded(failed).empty());
}

// Files of the picked kind are 7p.png and 7p.webp, while 7_hero.png is another kind that must
// survive. A reply that is not a picture, and a 404, both fail with the old files kept and no
// target written. Only a download that decodes replaces every file of the kind.
TEST(PickedImage, ReplacesEveryFileOfTheKindOnlyOnceTheNewPictureDecodes) {
  TaskWorld world;
  PickDownloads picks;
  world.api.listings["grids"] = {{"image/jpeg", {0, 0, 255}}};
  testing::write_file(world.grid() / "7p.png", "old png");
  testing::write_file(world.grid() / "7p.webp", "old webp");
  testing::write_file(world.grid() / "7_hero.png", "another kind");
  const DownloadJob job{world.grid() / "7p.jpg", world.api.base() + "/img/0.jpg", "Game", ImageKind::Grid};

  // A reply that is not a picture (an error page under status 200) keeps
  // the user's images as they were.
  world.api.broken_images = true;
  ::testing::internal::CaptureStdout();
  Status failed = download_picked_image(job, 7, world.user(), world.servers.limits, picks, next_pick_number(picks));
  (void)::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().plain().find("not a picture"), std::string::npos) << failed.error().plain();
  EXPECT_EQ(testing::read_file(world.grid() / "7p.png"), "old png");
  EXPECT_FALSE(fs::exists(world.grid() / "7p.jpg"));

  // A missing image (404) does the same.
  const DownloadJob missing{world.grid() / "7p.jpg", world.api.base() + "/img/9.jpg", "Game", ImageKind::Grid};
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(download_picked_image(missing, 7, world.user(), world.servers.limits, picks, next_pick_number(picks)));
  (void)::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(fs::exists(world.grid() / "7p.webp"));

  world.api.broken_images = false;
  ::testing::internal::CaptureStdout();
  // Each call takes a newer pick number, so this successful pick is the newest of the three.
  Status picked = download_picked_image(job, 7, world.user(), world.servers.limits, picks, next_pick_number(picks));
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(picked) << picked.error().plain();
  EXPECT_EQ(out, fmt::format("Downloading Grid for Game to {}\n", job.target_path.string()));
  EXPECT_FALSE(fs::exists(world.grid() / "7p.png"));
  EXPECT_FALSE(fs::exists(world.grid() / "7p.webp"));
  EXPECT_EQ(testing::read_file(world.grid() / "7_hero.png"), "another kind");
  const std::string jpeg = testing::read_file(world.grid() / "7p.jpg");
  EXPECT_TRUE(jpeg.starts_with("\xff\xd8\xff"));
  std::vector<std::string> names;
  // The directory entries are sorted because directory_iterator gives no fixed order. Only the
  // other kind and the new file may remain, so no temporary file is left behind.
  for (const auto& entry : fs::directory_iterator(world.grid())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"7_hero.png", "7p.jpg"}));  // no temp file left
}

// Two quick picks of one kind in different formats, the first slower to
// arrive: the kind ends with the second pick's file alone, whatever order
// the downloads end in.
TEST(PickedImage, QuickPicksOfOneKindLeaveTheNewestPickAlone) {
  // Runs with each of the two downloads delayed in turn. Whichever finishes last, both calls
  // succeed, and only the second pick's 7p.jpg is left. That file replaces the valid 7p.webp that
  // was already there and the first pick's 7p.png.
  for (const bool first_is_slow : {true, false}) {
    SCOPED_TRACE(first_is_slow);
    TaskWorld world;
    PickDownloads picks;
    world.api.listings["grids"] = {{"image/png", {255, 0, 0}}, {"image/jpeg", {0, 0, 255}}};
    world.api.slow_images = {first_is_slow ? "/img/0.png" : "/img/1.jpg"};
    testing::write_file(world.grid() / "7p.webp", testing::webp_bytes(2, 2, testing::solid(2, 2, {1, 1, 1})));
    const DownloadJob first{world.grid() / "7p.png", world.api.base() + "/img/0.png", "Game", ImageKind::Grid};
    const DownloadJob second{world.grid() / "7p.jpg", world.api.base() + "/img/1.jpg", "Game", ImageKind::Grid};
    // The numbers are drawn before either thread starts, so `second` is the newer pick whichever
    // thread runs first.
    const std::uint64_t first_number = next_pick_number(picks), second_number = next_pick_number(picks);
    ::testing::internal::CaptureStdout();
    Status first_done, second_done;
    std::thread first_pick([&] { first_done = download_picked_image(first, 7, world.user(), world.servers.limits, picks, first_number); });
    std::thread second_pick([&] { second_done = download_picked_image(second, 7, world.user(), world.servers.limits, picks, second_number); });
    first_pick.join();
    second_pick.join();
    (void)::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(first_done);
    EXPECT_TRUE(second_done);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(world.grid())) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"7p.jpg"});
  }
}

// The search results keep the server's order. A refused key gives an empty list, not an error
// value.
TEST(SearchGridGames, ResultsInOrderAndAnEmptyListWhenTheKeyIsRefused) {
  TaskWorld world;
  world.api.games["Doom"] = {{3, "Doom"}, {4, "Doom II"}};
  world.api.reject_key = "bad";
  auto [sender, receiver] = make_watch_channel<PossibleGamesState>(LoadLoading{});
  search_grid_games_task("key", "Doom", std::move(sender), world.servers);
  const auto results = loaded(receiver);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[1].name, "Doom II");
  EXPECT_EQ(results[1].id, 4u);
  auto [bad_sender, bad] = make_watch_channel<PossibleGamesState>(LoadLoading{});
  search_grid_games_task("bad", "Doom", std::move(bad_sender), world.servers);
  EXPECT_TRUE(loaded(bad).empty());
}

}  // namespace
}  // namespace kelpo
