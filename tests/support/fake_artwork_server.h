// A stand-in for SteamGridDB and Steam's content server on one loopback
// server, for the tests of the artwork download and of whole imports.
//
//   /api/v2/search/autocomplete/{name}  a hit for each name in `games`
//   /api/v2/{grids|heroes|logos|icons}/game/{ids}[?filters]
//       one image per game, except the (segment, game) pairs in `missing`;
//       with types=animated only the games in `animated` have one. Several
//       ids answer in the several-games form; one id in the one-game form,
//       except right after an empty one-game answer for the same address
//       (the client's re-ask), which gets the several-games form.
//   /api/public/game/{id}/              the record in `steam_records`
//   /img/{segment}/{game}.{ext}         image bytes (PNG grids, JPEG heroes,
//                                       WebP logos, ICO icons)
//   /steam/apps/..., /steamcommunity/... Steam's store images and client icons
//
// Image requests can be made to wait until two were under way together (to
// see downloads run side by side), to stall, to be cut short or to answer 404.
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "loopback_server.h"
#include "picture_fixtures.h"

namespace kelpo::testing {

struct SteamRecord {
  std::string steam_id;
  std::optional<std::uint64_t> store_asset_mtime;
  std::optional<std::string> clienticon;
};

// A real 2x2 picture of each format, its colour made from a text naming the
// image, so two images' files differ and each decodes.
inline std::vector<std::uint8_t> named_pixels(const std::string& name) {
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
  return solid(2, 2, {static_cast<std::uint8_t>(hash), static_cast<std::uint8_t>(hash >> 8),
                      static_cast<std::uint8_t>(hash >> 16)});
}
inline std::string png_bytes(const std::string& name) { return png_bytes(2, 2, named_pixels(name)); }
inline std::string jpeg_bytes(const std::string& name) { return jpeg_bytes(2, 2, named_pixels(name)); }
inline std::string webp_bytes(const std::string& name) { return webp_bytes(2, 2, named_pixels(name)); }
inline std::string ico_bytes(const std::string& name) { return ico_bytes(2, 2, named_pixels(name)); }

class FakeArtworkServer {
 public:
  FakeArtworkServer() {
    server_.server().Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      handle(request, response);
    });
  }

  std::string base() const { return server_.base(); }
  LoopbackServer& loopback() { return server_; }
  std::vector<std::string> targets() const { return server_.targets(); }
  // Targets that start with `prefix`, in arrival order.
  std::vector<std::string> targets_from(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const auto& target : server_.targets()) {
      if (target.starts_with(prefix)) out.push_back(target);
    }
    return out;
  }

  // Set before requests arrive.
  std::map<std::string, std::uint64_t> games;                  // name -> game id
  std::set<std::pair<std::string, std::uint64_t>> missing;     // (segment, game) without image
  std::set<std::uint64_t> animated;                            // games with animated images
  std::map<std::uint64_t, SteamRecord> steam_records;          // public game records
  std::set<std::string> stalled_images, truncated_images, not_found_images;  // image targets
  std::set<std::string> html_images;  // image targets answered 200 with an HTML error page
  std::map<std::string, std::string> image_bodies;  // image targets answered 200 with these bytes
  bool downloads_wait_for_company = false;
  // Replaces the several-games reply's data (to test a wrong count).
  std::optional<std::string> several_games_data;

  // Listings of this segment ("icons") are answered only after this long.
  std::string slow_listing_segment;
  std::chrono::milliseconds slow_listing_delay{0};

  int peak_image_requests() const {
    std::lock_guard lock(mutex_);
    return peak_;
  }
  // Requests of every kind under way at once, at the most.
  int peak_requests() const {
    std::lock_guard lock(mutex_);
    return peak_all_;
  }
  // Image requests that arrived while a listing was still being answered.
  int images_during_listings() const {
    std::lock_guard lock(mutex_);
    return images_during_listings_;
  }
  // Connections the server was sent requests over (one client port each).
  std::size_t connections() const {
    std::lock_guard lock(mutex_);
    return client_ports_.size();
  }

  static std::string image_bytes(const std::string& segment, std::uint64_t game) {
    const std::string name = fmt::format("{}-{}", segment, game);
    if (segment == "grids") return png_bytes(name);
    if (segment == "heroes") return jpeg_bytes(name);
    if (segment == "logos") return webp_bytes(name);
    return ico_bytes(name);
  }

 private:
  static std::string mime_of(const std::string& segment) {
    if (segment == "grids") return "image/png";
    if (segment == "heroes") return "image/jpeg";
    if (segment == "logos") return "image/webp";
    return "image/vnd.microsoft.icon";
  }
  static std::string extension_of(const std::string& segment) {
    if (segment == "grids") return "png";
    if (segment == "heroes") return "jpg";
    if (segment == "logos") return "webp";
    return "ico";
  }

  std::string image_json(const std::string& segment, std::uint64_t game) const {
    return fmt::format(
        R"({{"id":{},"score":0,"style":"alternate","width":1,"height":1,"nsfw":false,"humor":false,)"
        R"("mime":"{}","language":"en","url":"{}/img/{}/{}.{}","thumb":"t","lock":false,)"
        R"("epilepsy":false,"upvotes":0,"downvotes":0,"author":{{"name":"a","steam64":"1"}}}})",
        game, mime_of(segment), base(), segment, game, extension_of(segment));
  }

  bool has_image(const std::string& segment, std::uint64_t game, bool animated_only) const {
    if (missing.contains({segment, game})) return false;
    return !animated_only || animated.contains(game);
  }

  void listing(const std::string& target, const std::string& segment, const std::string& ids_text,
               const std::string& query, httplib::Response& response) {
    std::vector<std::uint64_t> ids;
    std::stringstream in(ids_text);
    for (std::string id; std::getline(in, id, ',');) ids.push_back(std::stoull(id));
    const bool animated_only = query.find("types=animated") != std::string::npos;
    bool re_ask = false;
    {
      std::lock_guard lock(mutex_);
      re_ask = answered_empty_.erase(target) > 0;
    }
    std::string body;
    if (ids.size() == 1 && !re_ask) {
      if (has_image(segment, ids[0], animated_only)) {
        body = R"({"success":true,"data":[)" + image_json(segment, ids[0]) + "]}";
      } else {
        body = R"({"success":true,"data":[]})";
        std::lock_guard lock(mutex_);
        answered_empty_.insert(target);
      }
    } else {
      std::vector<std::string> inner;
      for (std::uint64_t id : ids) {
        inner.push_back(has_image(segment, id, animated_only)
                            ? R"({"success":true,"data":[)" + image_json(segment, id) + "]}"
                            : R"({"success":false,"status":404,"errors":["No images"]})");
      }
      body = fmt::format(R"({{"success":true,"data":[{}]}})",
                         several_games_data.value_or(fmt::format("{}", fmt::join(inner, ","))));
    }
    response.set_content(body, "application/json");
  }

  void public_record(std::uint64_t game, httplib::Response& response) const {
    auto found = steam_records.find(game);
    if (found == steam_records.end()) {
      response.status = 404;
      response.set_content(R"({"success":false})", "application/json");
      return;
    }
    std::string metadata;
    if (found->second.store_asset_mtime) {
      metadata += fmt::format(R"("store_asset_mtime":{})", *found->second.store_asset_mtime);
    }
    if (found->second.clienticon) {
      if (!metadata.empty()) metadata += ",";
      metadata += fmt::format(R"("clienticon":"{}")", *found->second.clienticon);
    }
    response.set_content(
        fmt::format(R"({{"success":true,"data":{{"platforms":{{"steam":{{"id":"{}","metadata":{{{}}}}}}}}}}})",
                    found->second.steam_id, metadata),
        "application/json");
  }

  void image(const httplib::Request& request, httplib::Response& response) {
    {
      std::unique_lock lock(mutex_);
      ++in_flight_;
      peak_ = std::max(peak_, in_flight_);
      company_.notify_all();
      if (downloads_wait_for_company) {
        company_.wait_for(lock, std::chrono::seconds(5), [this] { return peak_ >= 2; });
      }
    }
    const std::string& target = request.target;
    std::string body;
    if (target.starts_with("/img/")) {
      const std::string rest = target.substr(5);
      const std::string segment = rest.substr(0, rest.find('/'));
      body = image_bytes(segment, std::stoull(rest.substr(segment.size() + 1)));
    } else if (target.starts_with("/steamcommunity/")) {
      body = ico_bytes("steam-icon " + target);
    } else {
      body = jpeg_bytes("steam-store " + target);
    }
    if (stalled_images.contains(target)) {
      server_.hold();
    } else if (truncated_images.contains(target)) {
      const std::size_t half = body.size() / 2;
      response.set_content_provider(body.size(), "image/png",
                                    [body, half](std::size_t, std::size_t, httplib::DataSink& sink) {
                                      sink.write(body.data(), half);
                                      return false;  // the connection drops mid-body
                                    });
    } else if (html_images.contains(target)) {
      response.set_content("<html><body>Rate limited, try again later</body></html>", "text/html");
    } else if (const auto given = image_bodies.find(target); given != image_bodies.end()) {
      response.set_content(given->second, "application/octet-stream");
    } else if (not_found_images.contains(target)) {
      response.status = 404;
      response.set_content("<html>Not Found</html>", "text/html");
    } else {
      response.set_content(body, "application/octet-stream");
    }
    std::lock_guard lock(mutex_);
    --in_flight_;
  }

  void handle(const httplib::Request& request, httplib::Response& response) {
    {
      std::lock_guard lock(mutex_);
      ++in_flight_all_;
      peak_all_ = std::max(peak_all_, in_flight_all_);
      client_ports_.insert(request.remote_port);
    }
    answer(request, response);
    std::lock_guard lock(mutex_);
    --in_flight_all_;
  }

  void answer(const httplib::Request& request, httplib::Response& response) {
    const std::string& target = request.target;
    constexpr std::string_view kSearch = "/api/v2/search/autocomplete/";
    constexpr std::string_view kPublic = "/api/public/game/";
    if (target.starts_with(kSearch)) {
      const std::string name = httplib::detail::decode_url(target.substr(kSearch.size()), false);
      auto found = games.find(name);
      response.set_content(
          found == games.end()
              ? std::string(R"({"success":true,"data":[]})")
              : fmt::format(R"({{"success":true,"data":[{{"name":"{}","verified":true,"id":{},"types":[]}}]}})",
                            name, found->second),
          "application/json");
    } else if (target.starts_with(kPublic)) {
      public_record(std::stoull(target.substr(kPublic.size())), response);
    } else if (target.starts_with("/api/v2/")) {
      const std::string rest = target.substr(8);
      const std::string segment = rest.substr(0, rest.find('/'));
      std::string ids = rest.substr(segment.size() + 6);  // after "/game/"
      std::string query;
      if (auto mark = ids.find('?'); mark != std::string::npos) {
        query = ids.substr(mark + 1);
        ids.resize(mark);
      }
      {
        std::lock_guard lock(mutex_);
        ++listings_in_flight_;
      }
      if (segment == slow_listing_segment) std::this_thread::sleep_for(slow_listing_delay);
      listing(target, segment, ids, query, response);
      std::lock_guard lock(mutex_);
      --listings_in_flight_;
    } else {
      {
        std::lock_guard lock(mutex_);
        if (listings_in_flight_ > 0) ++images_during_listings_;
      }
      image(request, response);
    }
  }

  LoopbackServer server_;
  mutable std::mutex mutex_;
  std::condition_variable company_;
  int in_flight_ = 0;
  int peak_ = 0;
  int in_flight_all_ = 0;
  int peak_all_ = 0;
  int listings_in_flight_ = 0;
  int images_during_listings_ = 0;
  std::set<int> client_ports_;
  std::set<std::string> answered_empty_;
};

}  // namespace kelpo::testing
