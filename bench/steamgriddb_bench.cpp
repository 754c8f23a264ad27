// The artwork run of an import against a loopback SteamGridDB that answers
// every request after 50 ms, the way a distant server would. One Steam user
// with N shortcuts and an empty grid folder and search cache: N name
// searches, 5 listings per 99 games and 5 N images.
//
// The peer is the limit for 10 requests in flight: requests / 10 x 50 ms.
// Counters: `limit_s` and `of_limit` (wall time / limit), `peak_in_flight`
// (requests the server held at once) and `connections` (client ports seen).
// Each iteration takes tens of seconds; run with --benchmark_repetitions.
#include <benchmark/benchmark.h>

#include <curl/curl.h>
#include <fcntl.h>
#include <httplib.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "picture_fixtures.h"
#include "shortcuts_file_bytes.h"
#include "steam/utils.h"
#include "steamgriddb/downloader.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;

// Every handled request sleeps this long before it is answered; the same value sets the limit
// computed at the end of BM_ArtworkRun.
constexpr auto kDelay = std::chrono::milliseconds(50);

// A loopback HTTP server that answers SteamGridDB searches, listings and image downloads after a
// fixed delay, and counts requests, the most held at once, and the distinct client ports.
class DelayedArtworkServer {
 public:
  DelayedArtworkServer() {
    // 64 worker threads let up to 64 requests sleep through their delay at the same time, more
    // than the 10 in flight that the limit assumes, so the server does not cap the client.
    server_.new_task_queue = [] { return new httplib::ThreadPool(64); };
    server_.set_keep_alive_max_count(1'000'000);
    // Without it the reply's head and body wait for a delayed ACK between
    // them on a kept connection: 40 ms that no real server adds.
    server_.set_tcp_nodelay(true);
    // Counting happens under the lock, but the sleep and the answer happen outside it; holding the
    // lock across the sleep would make every request wait for the one before it.
    server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      {
        std::lock_guard lock(mutex_);
        ++requests_;
        // The pre-increment counts this request before the comparison, so a single request alone
        // gives a peak of 1.
        peak_ = std::max(peak_, ++in_flight_);
        ports_.insert(request.remote_port);
      }
      std::this_thread::sleep_for(kDelay);
      answer(request.target, response);
      std::lock_guard lock(mutex_);
      --in_flight_;
    });
    // The server binds a free loopback port, and the constructor spins until it is running so that
    // the first request is not refused.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~DelayedArtworkServer() {
    server_.stop();
    thread_.join();
  }
  std::string base() const { return fmt::format("http://127.0.0.1:{}", port_); }

  struct Tally {
    int requests = 0, peak = 0;
    std::size_t connections = 0;
  };
  // Returns the counts and resets them so that each tally covers only what happened since the last
  // call; in_flight_ is a live count kept balanced by the handler and is not reset.
  Tally take_tally() {
    std::lock_guard lock(mutex_);
    Tally tally{requests_, peak_, ports_.size()};
    requests_ = peak_ = 0;
    ports_.clear();
    return tally;
  }

 private:
  // A search returns one verified match whose id is the text after "Game%20", e.g. ".../Game%2012"
  // gives id 12 named "Game 12". Any other /api/v2/ target is a listing, and everything else is
  // served the image.
  void answer(const std::string& target, httplib::Response& response) const {
    constexpr std::string_view kSearch = "/api/v2/search/autocomplete/Game%20";
    if (target.starts_with(kSearch)) {
      const std::string id = target.substr(kSearch.size());
      response.set_content(
          fmt::format(R"({{"success":true,"data":[{{"name":"Game {}","verified":true,"id":{},"types":[]}}]}})",
                      id, id),
          "application/json");
    } else if (target.starts_with("/api/v2/")) {
      const std::string rest = target.substr(8);
      const std::string segment = rest.substr(0, rest.find('/'));
      // The segment and the six characters after it are skipped: "/api/v2/grids/game/1,2,3?x"
      // gives segment "grids" and ids "1,2,3" once the query is cut off.
      std::string ids = rest.substr(segment.size() + 6);
      ids.resize(ids.find('?'));
      std::string body = R"({"success":true,"data":[)";
      std::size_t start = 0;
      // Each comma-separated id gets its own entry, whose URL points back at this server under
      // /img/<segment>/. For "1,2,3" start goes 0, 2, 4 and then 6, which ends the loop.
      for (bool first = true; start <= ids.size(); first = false) {
        const std::size_t end = std::min(ids.find(',', start), ids.size());
        if (!first) body += ',';
        body += fmt::format(
            R"({{"success":true,"data":[{{"id":{0},"score":0,"style":"alternate","width":1,"height":1,)"
            R"("nsfw":false,"humor":false,"mime":"image/png","language":"en",)"
            R"("url":"{1}/img/{2}/{0}.png","thumb":"t","lock":false,"epilepsy":false,"upvotes":0,)"
            R"("downvotes":0,"author":{{"name":"a","steam64":"1"}}}}]}})",
            ids.substr(start, end - start), base(), segment);
        start = end + 1;
      }
      response.set_content(body + "]}", "application/json");
    } else {
      response.set_content(image_, "image/png");
    }
  }

  // Every image is the same real picture of about 2 KB: the run checks
  // each download and keeps only pictures.
  static std::string noise_png() {
    // A fixed seed gives 24x24 RGBA noise with the same bytes in every run.
    std::vector<std::uint8_t> pixels(24 * 24 * 4);
    std::minstd_rand random(7);
    for (std::uint8_t& byte : pixels) byte = static_cast<std::uint8_t>(random());
    return testing::png_bytes(24, 24, pixels);
  }

  const std::string image_ = noise_png();
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  int requests_ = 0, in_flight_ = 0, peak_ = 0;
  std::set<int> ports_;
};

void BM_ArtworkRun(benchmark::State& state) {
  // The static local runs curl's global setup only once per process, however many runs there are.
  static const bool curl_ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  benchmark::DoNotOptimize(curl_ready);
  const int games = static_cast<int>(state.range(0));
  DelayedArtworkServer server;
  const fs::path root =
      fs::temp_directory_path() / fmt::format("kelpo-artwork-bench-{}", std::random_device{}());
  const fs::path user = root / "Steam" / "userdata" / "111";
  fs::create_directories(user / "config");
  fs::create_directories(root / "AppData");
  ::setenv("APPDATA", (root / "AppData").c_str(), 1);
  std::vector<ShortcutRecord> shortcuts;
  for (int i = 0; i < games; ++i) {
    ShortcutRecord shortcut;
    shortcut.order = std::to_string(i);
    shortcut.app_id = 3'000'000'000u + static_cast<std::uint32_t>(i);
    // Names run from "Game 1" to "Game N", so each search hits the autocomplete branch with a
    // numeric id.
    shortcut.app_name = fmt::format("Game {}", i + 1);
    shortcut.exe = fmt::format("\"C:\\Games\\{}\\game.exe\"", i);
    shortcut.tags = {"kelpo"};
    shortcuts.push_back(std::move(shortcut));
  }
  {
    const std::string bytes = testing::shortcuts_file_bytes(shortcuts);
    std::FILE* file = std::fopen((user / "config" / "shortcuts.vdf").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  Settings settings;
  settings.steamgrid_db.enabled = true;
  settings.steamgrid_db.auth_key = "bench-key";
  settings.steam.location = (root / "Steam").string();
  ArtworkServers servers;
  // Both the API and the CDN point at the delayed server, and image paths fall through to its
  // image branch.
  servers.steamgriddb = server.base();
  servers.steam_cdn = server.base();
  const auto users = find_steam_users(settings.steam);
  if (!users) {
    state.SkipWithError("no Steam user");
    return;
  }

  DelayedArtworkServer::Tally tally;
  double wall = 0;
  for (auto _ : state) {
    // Setup stays outside the timing: the grid folder and the cache are emptied so that every
    // iteration downloads everything, and stdout goes to /dev/null so printing costs nothing. The
    // flush first keeps earlier output on the terminal.
    state.PauseTiming();
    std::error_code ignored;
    fs::remove_all(user / "config" / "grid", ignored);
    fs::create_directories(user / "config" / "grid");
    fs::remove_all(root / "AppData" / "kelpo", ignored);
    std::fflush(stdout);
    const int saved_out = ::dup(STDOUT_FILENO);
    const int null_out = ::open("/dev/null", O_WRONLY);
    ::dup2(null_out, STDOUT_FILENO);
    // Discards whatever the setup counted.
    server.take_tally();
    state.ResumeTiming();

    const auto started = std::chrono::steady_clock::now();
    download_images(settings, *users, nullptr, servers);
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    state.PauseTiming();
    std::fflush(stdout);
    ::dup2(saved_out, STDOUT_FILENO);
    ::close(saved_out);
    ::close(null_out);
    // Only the last iteration's tally and wall time reach the counters.
    tally = server.take_tally();
    state.ResumeTiming();
  }
  // E.g. 1000 requests give 1000 / 10 x 0.05 s = 5 s.
  const double limit = tally.requests / 10.0 * std::chrono::duration<double>(kDelay).count();
  state.counters["requests"] = tally.requests;
  state.counters["limit_s"] = limit;
  state.counters["of_limit"] = limit > 0 ? wall / limit : 0;
  state.counters["peak_in_flight"] = tally.peak;
  state.counters["connections"] = static_cast<double>(tally.connections);
  std::error_code ignored;
  fs::remove_all(root, ignored);
}
BENCHMARK(BM_ArtworkRun)->Arg(200)->Arg(1000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace kelpo
