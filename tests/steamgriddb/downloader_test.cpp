#include "steamgriddb/downloader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "artwork_world.h"
#include "hostile_pictures.h"
#include "steamgriddb/download_plan.h"
#include "steamgriddb/image_download.h"

namespace kelpo {
namespace {

using testing::ArtworkWorld;
using testing::artwork_shortcut;
using testing::count_starting;
using testing::FakeArtworkServer;
using testing::lines_of;
using testing::read_file;
using testing::write_file;
namespace fs = std::filesystem;

std::string bytes_of(const fs::path& path) { return fs::exists(path) ? read_file(path) : "<none>"; }

// A user's listings go out together, so they arrive in any order: compared
// as sets of targets, a repeat counted.
std::vector<std::string> sorted(std::vector<std::string> targets) {
  std::sort(targets.begin(), targets.end());
  return targets;
}

TEST(DownloadImages, WritesEveryKindInOrderWithItsNameAndBytes) {
  for (bool big_picture : {false, true}) {
    SCOPED_TRACE(big_picture);
    ArtworkWorld world;
    world.api.games = {{"Alpha", 12}, {"Beta", 34}};
    world.add_user("111", {artwork_shortcut(7, "Alpha"), artwork_shortcut(8, "Beta")});
    world.settings.steam.optimize_for_big_picture = big_picture;
    auto [sender, receiver] = make_watch_channel<ImportProgress>(progress::Idle{});
    const auto printed = world.run(&sender);

    std::vector<std::string> listings;
    for (const auto& target : world.api.targets_from("/api/v2/")) {
      if (!target.starts_with("/api/v2/search/")) listings.push_back(target);
    }
    std::vector<std::string> expected_listings = {
        "/api/v2/logos/game/12,34?nsfw=false",
        "/api/v2/heroes/game/12,34?nsfw=false",
        "/api/v2/grids/game/12,34?nsfw=false",
        "/api/v2/grids/game/12,34?dimensions=920x430,460x215&nsfw=false",
        "/api/v2/icons/game/12,34?nsfw=false",
    };
    if (big_picture) {
      expected_listings.push_back("/api/v2/grids/game/12,34?dimensions=920x430,460x215&nsfw=false");
    }
    EXPECT_EQ(sorted(listings), sorted(expected_listings));

    for (auto [app, game] : {std::pair{7, 12}, std::pair{8, 34}}) {
      const fs::path grid = world.grid("111");
      EXPECT_EQ(bytes_of(grid / fmt::format("{}_logo.webp", app)), FakeArtworkServer::image_bytes("logos", game));
      EXPECT_EQ(bytes_of(grid / fmt::format("{}_hero.jpg", app)), FakeArtworkServer::image_bytes("heroes", game));
      EXPECT_EQ(bytes_of(grid / fmt::format("{}p.png", app)), FakeArtworkServer::image_bytes("grids", game));
      EXPECT_EQ(bytes_of(grid / fmt::format("{}.png", app)), FakeArtworkServer::image_bytes("grids", game));
      EXPECT_EQ(bytes_of(grid / fmt::format("{}-icon.ico", app)), FakeArtworkServer::image_bytes("icons", game));
      EXPECT_EQ(fs::exists(grid / fmt::format("{}_bigpicture.png", app)), big_picture);
    }
    const std::size_t files = big_picture ? 12 : 10;
    EXPECT_EQ(world.grid_names("111").size(), files);

    const auto out = lines_of(printed.out);
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out.front(), "Checking for game images");
    EXPECT_EQ(count_starting(out, "Searching for "), 2u);
    EXPECT_EQ(count_starting(out, "Downloading "), files);
    EXPECT_EQ(count_starting(out, "Downloading Logo for Alpha to "), 1u);
    EXPECT_EQ(count_starting(out, "Downloading WideGrid for Beta to "), 1u);
    EXPECT_TRUE(out.back().starts_with("Finished getting images in: ")) << out.back();
    EXPECT_EQ(printed.err, "");

    // SearchingImages, then DownloadingImages with the number of jobs.
    EXPECT_EQ(receiver.version(), 2u);
    EXPECT_EQ(receiver.read(), ImportProgress(progress::DownloadingImages{files}));
    const std::string cache = read_file(world.cache_file());
    EXPECT_TRUE(cache == R"({"7":["Alpha",12],"8":["Beta",34]})" ||
                cache == R"({"8":["Beta",34],"7":["Alpha",12]})")
        << cache;
  }
}

TEST(DownloadImages, OnlyOwnShortcutsAndBannedKinds) {
  ArtworkWorld world;
  world.api.games = {{"Alpha", 12}, {"Mine", 56}, {"Nameless", 1}};
  world.add_user("111", {artwork_shortcut(7, "Alpha"), artwork_shortcut(9, "Mine", /*own=*/false),
                         artwork_shortcut(10, "")});
  world.settings.steamgrid_db.only_download_kelpo_images = true;
  world.settings.steamgrid_db.banned_images = {"7-Hero", "9-Logo"};
  world.add_grid_files("111", {"7_logo.png", "7p.png", "7.png", "7-icon.png"});  // only the hero is missing
  const auto printed = world.run();

  // The banned kind was the only one missing: the game is still looked up,
  // but nothing is listed or fetched.
  EXPECT_EQ(world.api.targets(), std::vector<std::string>{"/api/v2/search/autocomplete/Alpha"});
  EXPECT_EQ(printed.out, "Checking for game images\nSearching for Alpha\nNo images needed\n");
  EXPECT_FALSE(fs::exists(world.cache_file()));

  world.settings.steamgrid_db.only_download_kelpo_images = false;
  world.run();
  // The hand-made shortcut now gets everything but its banned logo; the
  // nameless one is never looked up.
  EXPECT_EQ(world.grid_names("111"),
            (std::vector<std::string>{"7-icon.png", "7.png", "7_logo.png", "7p.png", "9-icon.ico",
                                      "9.png", "9_hero.jpg", "9p.png"}));
  EXPECT_TRUE(world.api.targets_from("/api/v2/search/autocomplete/Nameless").empty());
}

TEST(DownloadImages, NinetyNineIdsPerRequestAndTheHundredthAlone) {
  ArtworkWorld world;
  std::vector<ShortcutRecord> shortcuts;
  std::string cache = "{";
  for (int i = 0; i < 100; ++i) {
    const std::uint32_t app = 1000 + i;
    shortcuts.push_back(artwork_shortcut(app, fmt::format("Game {}", i)));
    world.add_grid_files("111", {fmt::format("{}_logo.png", app), fmt::format("{}p.png", app),
                                 fmt::format("{}.png", app), fmt::format("{}-icon.png", app)});
    cache += fmt::format("{}\"{}\":[\"Game {}\",{}]", i ? "," : "", app, i, 5000 + i);
  }
  write_file(world.cache_file(), cache + "}");
  world.add_user("111", shortcuts);
  world.run();

  std::vector<std::string> first_99;
  for (int i = 0; i < 99; ++i) first_99.push_back(std::to_string(5000 + i));
  EXPECT_EQ(sorted(world.api.targets_from("/api/v2/")),
            sorted({fmt::format("/api/v2/heroes/game/{}?nsfw=false", fmt::join(first_99, ",")),
                    "/api/v2/heroes/game/5099?nsfw=false"}));
  for (int i : {0, 98, 99}) {
    EXPECT_EQ(bytes_of(world.grid("111") / fmt::format("{}_hero.jpg", 1000 + i)),
              FakeArtworkServer::image_bytes("heroes", 5000 + i));
  }
  EXPECT_EQ(world.grid_names("111").size(), 500u);
}

TEST(DownloadImages, SteamArtworkWhereSteamGridDbHasNone) {
  // One game: the empty one-game listing is asked again for several games,
  // whose per-game error leads to Steam's store image and client icon.
  ArtworkWorld world;
  world.api.games = {{"Alpha", 12}, {"Beta", 34}};
  world.api.missing = {{"heroes", 12}, {"icons", 12}, {"logos", 12}, {"heroes", 34}};
  world.api.steam_records[12] = {"620", 42, "abc"};
  world.add_user("111", {artwork_shortcut(7, "Alpha")});
  world.add_grid_files("111", {"7p.png", "7.png"});
  auto printed = world.run();

  EXPECT_EQ(world.api.targets_from("/api/v2/heroes/"),
            (std::vector<std::string>{"/api/v2/heroes/game/12?nsfw=false",
                                      "/api/v2/heroes/game/12?nsfw=false"}));
  const fs::path grid = world.grid("111");
  EXPECT_EQ(bytes_of(grid / "7_hero.png"),
            testing::jpeg_bytes("steam-store /steam/apps/620/library_hero.jpg?t=42"));
  EXPECT_EQ(bytes_of(grid / "7_logo.png"), testing::jpeg_bytes("steam-store /steam/apps/620/logo.png?t=42"));
  EXPECT_EQ(bytes_of(grid / "7-icon.png"),
            testing::ico_bytes("steam-icon /steamcommunity/public/images/apps/620/abc.ico"));
  EXPECT_EQ(world.api.targets_from("/api/public/game/").size(), 3u);
  EXPECT_EQ(printed.err, "");

  // Several games: Alpha's record has a client icon but no store time stamp,
  // Beta has no record at all: neither gets a hero, and nothing is printed.
  ArtworkWorld two;
  two.api.games = {{"Alpha", 12}, {"Beta", 34}};
  two.api.missing = {{"heroes", 12}, {"heroes", 34}, {"icons", 34}};
  two.api.steam_records[12] = {"620", std::nullopt, "abc"};
  two.add_user("111", {artwork_shortcut(7, "Alpha"), artwork_shortcut(8, "Beta")});
  printed = two.run();
  EXPECT_EQ(two.api.targets_from("/api/v2/heroes/"),
            std::vector<std::string>{"/api/v2/heroes/game/12,34?nsfw=false"});
  EXPECT_FALSE(fs::exists(two.grid("111") / "7_hero.png"));
  EXPECT_FALSE(fs::exists(two.grid("111") / "8_hero.png"));
  EXPECT_FALSE(fs::exists(two.grid("111") / "8-icon.png"));
  EXPECT_TRUE(fs::exists(two.grid("111") / "7-icon.ico"));
  EXPECT_EQ(printed.err, "");
}

TEST(DownloadImages, PreferAnimatedSecondPassFillsOnlyWhatIsMissing) {
  ArtworkWorld world;
  world.api.games = {{"Alpha", 12}, {"Beta", 34}};
  world.api.animated = {12};
  world.add_user("111", {artwork_shortcut(7, "Alpha"), artwork_shortcut(8, "Beta")});
  world.settings.steamgrid_db.prefer_animated = true;
  auto [sender, receiver] = make_watch_channel<ImportProgress>(progress::Idle{});
  const auto printed = world.run(&sender);

  std::vector<std::string> listings;
  for (const auto& target : world.api.targets_from("/api/v2/")) {
    if (!target.starts_with("/api/v2/search/")) listings.push_back(target);
  }
  // The second pass starts after the first has ended.
  ASSERT_EQ(listings.size(), 9u);
  EXPECT_EQ(sorted({listings.begin(), listings.begin() + 5}),
            sorted({"/api/v2/logos/game/12,34?types=animated&nsfw=false",
                    "/api/v2/heroes/game/12,34?types=animated&nsfw=false",
                    "/api/v2/grids/game/12,34?types=animated&nsfw=false",
                    "/api/v2/grids/game/12,34?dimensions=920x430,460x215&types=animated&nsfw=false",
                    "/api/v2/icons/game/12,34?nsfw=false"}));
  EXPECT_EQ(sorted({listings.begin() + 5, listings.end()}),
            sorted({"/api/v2/logos/game/34?nsfw=false", "/api/v2/heroes/game/34?nsfw=false",
                    "/api/v2/grids/game/34?nsfw=false",
                    "/api/v2/grids/game/34?dimensions=920x430,460x215&nsfw=false"}));
  EXPECT_EQ(world.grid_names("111").size(), 10u);
  // Two passes: SearchingImages and DownloadingImages each twice; the last
  // count is the second pass's own.
  EXPECT_EQ(receiver.version(), 4u);
  EXPECT_EQ(receiver.read(), ImportProgress(progress::DownloadingImages{4}));
  const auto out = lines_of(printed.out);
  EXPECT_EQ(count_starting(out, "Checking for game images"), 2u);
  EXPECT_EQ(count_starting(out, "Searching for "), 2u);  // the second pass uses the cache
  EXPECT_EQ(count_starting(out, "Finished getting images in: "), 2u);
}

TEST(DownloadImages, NothingToDoLeavesTheCacheFileAlone) {
  ArtworkWorld world;
  world.add_user("111", {artwork_shortcut(7, "Alpha")});
  world.add_grid_files("111", {"7_logo.png", "7_hero.png", "7p.png", "7.png", "7-icon.png"});
  const std::string cache = R"( {"7" : ["Alpha", 12]} )";
  write_file(world.cache_file(), cache);
  auto [sender, receiver] = make_watch_channel<ImportProgress>(progress::Idle{});
  auto printed = world.run(&sender);
  EXPECT_EQ(printed.out, "Checking for game images\nNo images needed\n");
  EXPECT_EQ(receiver.read(), ImportProgress(progress::SearchingImages{}));
  EXPECT_EQ(read_file(world.cache_file()), cache);
  EXPECT_TRUE(world.api.targets().empty());

  // Disabled: not a line, not a value.
  world.settings.steamgrid_db.enabled = false;
  printed = world.run(&sender);
  EXPECT_EQ(printed.out + printed.err, "");
  EXPECT_EQ(receiver.version(), 1u);

  // No key: the hint, once per pass, and no value.
  world.settings.steamgrid_db.enabled = true;
  world.settings.steamgrid_db.auth_key.reset();
  world.settings.steamgrid_db.prefer_animated = true;
  printed = world.run(&sender);
  const std::string hint =
      "Steamgrid DB Auth Key not found, please add one as described here:  "
      "https://www.steamgriddb.com/profile/preferences/api\n";
  EXPECT_EQ(printed.out, hint + hint);
  EXPECT_EQ(receiver.version(), 1u);
}

TEST(DownloadImages, AtMostTenDownloadsAtOnceAndMoreThanOne) {
  ArtworkWorld world;
  world.api.downloads_wait_for_company = true;
  std::vector<ShortcutRecord> shortcuts;
  std::string cache = "{";
  for (int i = 0; i < 25; ++i) {
    const std::uint32_t app = 100 + i;
    shortcuts.push_back(artwork_shortcut(app, fmt::format("Game {}", i)));
    world.add_grid_files("111", {fmt::format("{}_logo.png", app), fmt::format("{}p.png", app),
                                 fmt::format("{}.png", app), fmt::format("{}-icon.png", app)});
    cache += fmt::format("{}\"{}\":[\"Game {}\",{}]", i ? "," : "", app, i, 500 + i);
  }
  write_file(world.cache_file(), cache + "}");
  world.add_user("111", shortcuts);
  world.run();
  EXPECT_EQ(world.grid_names("111").size(), 125u);
  EXPECT_LE(world.api.peak_image_requests(), 10);
  EXPECT_GE(world.api.peak_image_requests(), 2);
}

// A pass keeps ten requests out whatever their kind: the downloads of an
// answered listing start while a slow listing is still out, and the requests
// share kept-alive connections (the test server ends one after five
// requests) rather than opening one each.
TEST(DownloadImages, TenRequestsOfEveryKindAtOnceOverKeptConnections) {
  ArtworkWorld world;
  world.api.slow_listing_segment = "icons";
  world.api.slow_listing_delay = std::chrono::milliseconds(500);
  std::vector<ShortcutRecord> shortcuts;
  for (int i = 0; i < 30; ++i) {
    world.api.games.emplace(fmt::format("Game {}", i), 700 + i);
    shortcuts.push_back(artwork_shortcut(300 + i, fmt::format("Game {}", i)));
  }
  world.add_user("111", shortcuts);
  world.run();

  EXPECT_EQ(world.grid_names("111").size(), 150u);
  const std::size_t requests = world.api.targets().size();
  EXPECT_EQ(requests, 30u + 5u + 150u);
  EXPECT_LE(world.api.peak_requests(), 10);
  EXPECT_GE(world.api.peak_requests(), 2);  // the slow listing and others beside it
  EXPECT_GT(world.api.images_during_listings(), 0);
  EXPECT_LE(world.api.connections(), requests / 4) << "of " << requests << " requests";
}

TEST(DownloadImages, FailedDownloadsAreReportedAndLeaveNoFile) {
  ArtworkWorld world;
  world.api.games = {{"Stalled", 1}, {"Cut", 2}, {"Gone", 3}, {"Fine", 4}};
  world.api.stalled_images = {"/img/heroes/1.jpg"};
  world.api.truncated_images = {"/img/heroes/2.jpg"};
  world.api.not_found_images = {"/img/heroes/3.jpg"};
  std::vector<ShortcutRecord> shortcuts;
  for (std::uint32_t app : {1u, 2u, 3u, 4u}) {
    shortcuts.push_back(artwork_shortcut(app, std::vector<std::string>{"Stalled", "Cut", "Gone", "Fine"}[app - 1]));
    world.add_grid_files("111", {fmt::format("{}_logo.png", app), fmt::format("{}p.png", app),
                                 fmt::format("{}.png", app), fmt::format("{}-icon.png", app)});
  }
  world.add_user("111", shortcuts);
  const auto printed = world.run();

  const fs::path grid = world.grid("111");
  for (int app : {1, 2, 3}) EXPECT_FALSE(fs::exists(grid / fmt::format("{}_hero.jpg", app))) << app;
  EXPECT_EQ(bytes_of(grid / "4_hero.jpg"), FakeArtworkServer::image_bytes("heroes", 4));
  EXPECT_EQ(world.grid_names("111").size(), 17u) << "no temporary or partial file is left";

  const auto out = lines_of(printed.out);
  const auto error_line = [&](int app) {
    const std::string prefix =
        fmt::format("Error downloading {}: ", (grid / fmt::format("{}_hero.jpg", app)).string());
    for (const auto& line : out) {
      if (line.starts_with(prefix)) return line.substr(prefix.size());
    }
    return std::string("<no line>");
  };
  EXPECT_TRUE(error_line(1).starts_with("request or response body error for url (" + world.api.base() +
                                        "/img/heroes/1.jpg)") ||
              error_line(1).starts_with("error sending request for url (" + world.api.base() +
                                        "/img/heroes/1.jpg)"))
      << error_line(1);
  EXPECT_TRUE(error_line(2).starts_with("request or response body error for url (")) << error_line(2);
  EXPECT_EQ(error_line(3), "HTTP status 404 for url (" + world.api.base() + "/img/heroes/3.jpg)");
  EXPECT_EQ(count_starting(out, "Error downloading "), 3u);
  EXPECT_EQ(printed.counts, (ImageCounts{1, 3})) << "the one image written and the three that failed";
  EXPECT_TRUE(out.back().starts_with("Finished getting images in: "));
  // One diagnostic per failure on standard error, with where it was reported.
  EXPECT_EQ(count_starting(lines_of(printed.err), "["), 3u) << printed.err;
  EXPECT_NE(printed.err.find("downloader.cpp:"), std::string::npos);
  EXPECT_EQ(printed.err.find("test-key"), std::string::npos);
  EXPECT_EQ(printed.out.find("test-key"), std::string::npos);
}

// The window keeps each failure as a user reads it: a failed download with
// the game and the kind it was for, not the grid file's path (standard output
// keeps its sentence with the path), and never the detailed report that
// standard error keeps getting, with its source file and locations.
TEST(DownloadImages, TheWindowKeepsAFailedDownloadWithItsGameAndKind) {
  ArtworkWorld world;
  world.api.games = {{"Gone", 3}};
  world.api.not_found_images = {"/img/heroes/3.jpg"};
  world.add_grid_files("111", {"3_logo.png", "3p.png", "3.png", "3-icon.png"});
  world.add_user("111", {artwork_shortcut(3, "Gone")});
  ErrorLines errors(ErrorLines::Keep::Yes);
  const auto [out, err, counts] = world.run(nullptr, &errors);

  const std::string sentence = fmt::format("Error downloading {}: HTTP status 404 for url ({}/img/heroes/3.jpg)",
                                           (world.grid("111") / "3_hero.jpg").string(), world.api.base());
  EXPECT_NE(out.find(sentence + "\n"), std::string::npos) << out;
  EXPECT_EQ(errors.kept(), std::vector<std::string>{fmt::format(
                               "Could not download the Hero image for Gone: HTTP status 404 for url ({}/img/heroes/3.jpg)",
                               world.api.base())});
  EXPECT_EQ(counts, (ImageCounts{0, 1}));
  // Standard error as before: where it was reported, the report, and its
  // location, each named from the source tree on.
  EXPECT_NE(err.find("[src/steamgriddb/downloader.cpp:"), std::string::npos) << err;
  EXPECT_NE(err.find("] HTTP status 404 for url ("), std::string::npos) << err;
  EXPECT_NE(err.find("\n\nLocation:\n    src/steamgriddb/image_download.cpp:"), std::string::npos) << err;
}

// A listing that fails is kept for the window with the kind and the games it
// was for, in the failure's text rather than its debug form.
TEST(DownloadImages, TheWindowKeepsAFailedListingWithItsKindAndGames) {
  ArtworkWorld world;
  world.api.games = {{"Alpha", 12}, {"Beta", 34}};
  // One answer for two games.
  world.api.several_games_data = R"({"success":false,"status":404,"errors":["No images"]})";
  world.add_user("111", {artwork_shortcut(7, "Alpha"), artwork_shortcut(8, "Beta")});
  ErrorLines errors(ErrorLines::Keep::Yes);
  const std::string err = world.run(nullptr, &errors).err;

  std::vector<std::string> kept = errors.kept();
  std::sort(kept.begin(), kept.end());  // the kinds are listed side by side
  std::vector<std::string> expected;
  for (const char* kind : {"Grid", "Hero", "Icon", "Logo", "Wide Grid"}) {
    expected.push_back(fmt::format(
        "Error getting {} images for Alpha and 1 more game: The reply holds 1 results for 2 games", kind));
  }
  EXPECT_EQ(kept, expected);
  EXPECT_EQ(count_starting(lines_of(err), "Error getting images: Image search failed SteamGridDbError { "), 5u)
      << err;
}

TEST(DownloadImage, FailuresKeepTheFileThatWasThere) {
  ArtworkWorld world;
  world.api.stalled_images = {"/img/heroes/1.jpg"};
  world.api.truncated_images = {"/img/heroes/2.jpg"};
  world.api.not_found_images = {"/img/heroes/3.jpg"};
  const fs::path grid = world.grid("111");
  for (int game : {1, 2, 3, 4}) {
    const fs::path target = grid / fmt::format("{}_hero.jpg", game);
    write_file(target, "old image");
    const DownloadJob job{target, fmt::format("{}/img/heroes/{}.jpg", world.api.base(), game), "Game",
                          ImageKind::Hero};
    ::testing::internal::CaptureStdout();
    Status done = download_image_blocking(job, world.servers.limits);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              fmt::format("Downloading Hero for Game to {}\n", target.string()));
    EXPECT_EQ(done.has_value(), game == 4) << game;
    EXPECT_EQ(read_file(target), game == 4 ? FakeArtworkServer::image_bytes("heroes", 4) : "old image");
  }
  EXPECT_EQ(world.grid_names("111").size(), 4u);

  // A missing folder fails before any request; so does an address that is
  // not http or https.
  const std::size_t asked = world.api.targets().size();
  ::testing::internal::CaptureStdout();
  Status missing = download_image(
      {world.dir / "nowhere" / "7p.png", world.api.base() + "/img/grids/7.png", "G", ImageKind::Grid},
      world.servers.limits);
  Status file_scheme = download_image({grid / "8p.png", "file:///etc/hostname", "G", ImageKind::Grid},
                                      world.servers.limits);
  ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().plain().starts_with("Could not create ")) << missing.error().plain();
  ASSERT_FALSE(file_scheme);
  EXPECT_EQ(file_scheme.error().plain(),
            "builder error for url (file:///etc/hostname): URL scheme is not allowed");
  EXPECT_FALSE(fs::exists(grid / "8p.png"));
  EXPECT_EQ(world.api.targets().size(), asked);
}

// A server that answers an image address with 200 and an HTML page: nothing
// is written over the artwork, and files such pages left behind in older runs
// are fetched again and replaced.
TEST(DownloadImages, BodiesThatAreNotPicturesAreNeverSavedAndOldOnesAreRepaired) {
  ArtworkWorld world;
  world.api.games = {{"Alpha", 12}};
  world.add_user("111", {artwork_shortcut(7, "Alpha")});
  const fs::path grid = world.grid("111");
  const std::string html = "<html>Service unavailable</html>";
  // An older run saved an error page as the logo (under another extension
  // than today's image) and as the grid; the hero is the user's own.
  write_file(grid / "7_logo.png", html);
  write_file(grid / "7p.png", html);
  write_file(grid / "7_hero.png", testing::png_bytes("mine"));
  world.api.html_images = {"/img/heroes/12.jpg", "/img/grids/12.png", "/img/icons/12.ico"};
  const auto printed = world.run();

  // The logo is fetched again, and the page beside it goes.
  EXPECT_EQ(bytes_of(grid / "7_logo.webp"), FakeArtworkServer::image_bytes("logos", 12));
  EXPECT_FALSE(fs::exists(grid / "7_logo.png"));
  // The grids got HTML again: the old file is kept as it was and nothing new
  // is written; the user's hero is not asked for at all.
  EXPECT_EQ(bytes_of(grid / "7p.png"), html);
  EXPECT_FALSE(fs::exists(grid / "7.png"));
  EXPECT_FALSE(fs::exists(grid / "7-icon.ico"));
  EXPECT_EQ(bytes_of(grid / "7_hero.png"), testing::png_bytes("mine"));
  EXPECT_TRUE(world.api.targets_from("/img/heroes/").empty());
  const auto out = lines_of(printed.out);
  for (const std::string name : {"7p.png", "7.png", "7-icon.ico"}) {
    const std::string line = fmt::format("Error downloading {}: The image at ", (grid / name).string());
    EXPECT_EQ(count_starting(out, line), 1u) << name << "\n" << printed.out;
  }

  // Once the server mends, the next run repairs the grid.
  world.api.html_images.clear();
  world.run();
  EXPECT_EQ(bytes_of(grid / "7p.png"), FakeArtworkServer::image_bytes("grids", 12));
  EXPECT_EQ(bytes_of(grid / "7-icon.ico"), FakeArtworkServer::image_bytes("icons", 12));
}

// A grid whose frames ask libwebp for more prefix-code tables than an
// animation may need (five frames each within every limit of its own; 800
// such frames took minutes to check) fails that one download at once, with
// its reason, and the other images of the run arrive.
TEST(DownloadImages, AGridPastWhatAnAnimationMayCostFailsAloneAndTheRestArrive) {
  ArtworkWorld world;
  world.api.games = {{"Alpha", 1}, {"Beta", 2}};
  world.api.image_bodies["/img/grids/1.png"] = testing::huffman_groups_animation_bytes(1600, 50, 5, 5200);
  world.add_user("111", {artwork_shortcut(7, "Alpha"), artwork_shortcut(8, "Beta")});
  const auto printed = world.run();

  // The grid listing serves both the tall and the wide grid.
  const fs::path grid = world.grid("111");
  const auto out = lines_of(printed.out);
  for (const std::string name : {"7p.png", "7.png"}) {
    EXPECT_FALSE(fs::exists(grid / name)) << name;
    const std::string line = fmt::format("Error downloading {}: The image at {}/img/grids/1.png is not a picture: "
                                         "the picture is too large: its frames' WebP prefix codes need more than",
                                         (grid / name).string(), world.api.base());
    EXPECT_EQ(count_starting(out, line), 1u) << name << "\n" << printed.out;
  }
  EXPECT_EQ(count_starting(out, "Error downloading "), 2u) << printed.out;
  for (const std::string name : {"8p.png", "8.png"}) {
    EXPECT_EQ(bytes_of(grid / name), FakeArtworkServer::image_bytes("grids", 2)) << name;
  }
  EXPECT_EQ(bytes_of(grid / "7_hero.jpg"), FakeArtworkServer::image_bytes("heroes", 1));
  EXPECT_EQ(bytes_of(grid / "7_logo.webp"), FakeArtworkServer::image_bytes("logos", 1));
  EXPECT_TRUE(out.back().starts_with("Finished getting images in: "));
}

TEST(DownloadImages, UnlistableGridFolderPlansNothingForThatUser) {
  ArtworkWorld world;
  world.api.games = {{"Alpha", 12}};
  world.add_user("111", {artwork_shortcut(7, "Alpha")});
  world.add_user("222", {artwork_shortcut(7, "Alpha")});
  write_file(world.grid("111"), "a file where the grid folder should be");
  const auto printed = world.run();
  EXPECT_EQ(lines_of(printed.err).size(), 1u) << printed.err;
  EXPECT_TRUE(printed.err.starts_with("No images are downloaded for user 111: ")) << printed.err;
  EXPECT_EQ(read_file(world.grid("111")), "a file where the grid folder should be");
  EXPECT_EQ(world.grid_names("222").size(), 5u);
}

TEST(DownloadImages, UserWhoseFirstShortcutsFileWasJustWrittenGetsImages) {
  ArtworkWorld world;
  world.api.games = {{"Alpha", 12}};
  fs::create_directories(world.user_folder("222"));
  const std::vector<SteamUser> found_before = world.users();  // as the synchronisation found them
  ASSERT_EQ(found_before.size(), 1u);
  ASSERT_FALSE(found_before[0].shortcuts_file);
  world.add_user("222", {artwork_shortcut(7, "Alpha")});  // what the synchronisation then wrote
  ::testing::internal::CaptureStdout();
  download_images(world.settings, found_before, nullptr, world.servers);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("Did not find a shortcut file"), std::string::npos) << out;
  EXPECT_EQ(world.grid_names("222").size(), 5u);
}

TEST(DownloadImages, ReplyWithWrongCountIsAFailedChunk) {
  ArtworkWorld world;
  world.api.games = {{"Alpha", 12}, {"Beta", 34}};
  world.api.several_games_data =
      R"({"success":true,"data":[{"id":1,"score":0,"style":"alternate","width":1,"height":1,"nsfw":false,"humor":false,"mime":"image/png","language":"en","url":"http://127.0.0.1:1/x.png","thumb":"t","lock":false,"epilepsy":false,"upvotes":0,"downvotes":0,"author":{"name":"a","steam64":"1"}}]})";
  world.add_user("111", {artwork_shortcut(7, "Alpha"), artwork_shortcut(8, "Beta")});
  const auto printed = world.run();
  const std::string line =
      "Error getting images: Image search failed SteamGridDbError { status: None, errors: "
      "Some([\"The reply holds 1 results for 2 games\"]) }";
  EXPECT_EQ(count_starting(lines_of(printed.err), line), 5u) << printed.err;
  EXPECT_TRUE(world.grid_names("111").empty());
  EXPECT_EQ(lines_of(printed.out).back(), "No images needed");
}

TEST(DownloadImages, DurationsAsTheTimingLineShowsThem) {
  using namespace std::chrono_literals;
  const std::pair<std::chrono::nanoseconds, std::string> cases[] = {
      {12500ms, "12.5s"}, {834250us, "834.25ms"}, {3s, "3s"}, {1500ns, "1.5\u00b5s"},
      {999ns, "999ns"},   {0ns, "0ns"},           {1000000001ns, "1.000000001s"},
      {61s, "61s"},
  };
  for (const auto& [duration, text] : cases) EXPECT_EQ(format_duration(duration), text);
}

TEST(DownloadPlan, QueriesOfEachKind) {
  SteamGridDbSettings animated_safe;
  animated_safe.prefer_animated = true;
  SteamGridDbSettings plain;
  SteamGridDbSettings all;
  all.prefer_animated = true;
  all.allow_nsfw = true;
  const std::uint64_t two[] = {12, 34};
  const std::uint64_t one[] = {5};
  const std::string b = "https://sgdb.test/api/v2";
  EXPECT_EQ(images_url(b, two, query_for_kind(ImageKind::Hero, animated_safe)),
            b + "/heroes/game/12,34?types=animated&nsfw=false");
  EXPECT_EQ(images_url(b, two, query_for_kind(ImageKind::WideGrid, plain)),
            b + "/grids/game/12,34?dimensions=920x430,460x215&nsfw=false");
  EXPECT_EQ(images_url(b, one, query_for_kind(ImageKind::Icon, all)), b + "/icons/game/5?nsfw=any");
  EXPECT_EQ(query_for_kind(ImageKind::BigPicture, all), query_for_kind(ImageKind::WideGrid, all));
  EXPECT_EQ(images_url(b, one, query_for_kind(ImageKind::Logo, all)),
            b + "/logos/game/5?types=animated&nsfw=any");
  EXPECT_EQ(images_url(b, one, query_for_kind(ImageKind::Grid, plain)), b + "/grids/game/5?nsfw=false");
}

}  // namespace
}  // namespace kelpo
