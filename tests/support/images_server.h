// A SteamGridDB stand-in on loopback for the Images page: name searches,
// image listings whose images and thumbnails are real pictures made by the
// test, and the picture files themselves.
//
//   /api/v2/search/autocomplete/{name}   the hits in `games[name]`; every
//                                        search fails while `reject_key` is
//                                        the request's key
//   /api/v2/{segment}/game/{id}[?...]    one image per entry of
//                                        `listings[segment]`, ids from 100;
//                                        for ids "{a},{b},..." the same list
//                                        once per game
//   /img/{id}.{ext}, /thumb/{id}.{ext}   the image's picture in its format
//                                        (thumbnails 40 wide, images 80)
#pragma once

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "loopback_server.h"
#include "picture_fixtures.h"

namespace kelpo::testing {

struct ListedImage {
  std::string mime;  // "image/png", "image/jpeg", "image/webp", "image/vnd.microsoft.icon", "image/svg+xml"
  Rgba colour;
  std::string bytes = {};  // when set, served as the image and its thumbnail instead of a picture of `colour`
  // When set, this file is served as the image and its thumbnail, read from
  // disk as it is sent: a server of large files holds none of them.
  std::filesystem::path file = {};
};

class ImagesServer {
 public:
  ImagesServer() {
    server_.server().Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      handle(request, response);
    });
  }

  std::string base() const { return server_.base(); }
  std::vector<std::string> targets() const { return server_.targets(); }
  std::vector<std::string> targets_from(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const auto& target : server_.targets()) {
      if (target.starts_with(prefix)) out.push_back(target);
    }
    return out;
  }

  // Set before requests arrive.
  std::map<std::string, std::vector<std::pair<std::uint64_t, std::string>>> games;  // name -> (id, name)
  std::map<std::string, std::vector<ListedImage>> listings;  // segment -> images
  std::string reject_key;
  bool broken_images = false;  // /img/ answers an HTML page with status 200
  bool missing_images = false;  // /img/ answers 404 (the thumbnails are there)
  std::set<std::string> slow_images;  // targets answered after a pause
  std::map<std::string, std::chrono::milliseconds> delayed_images;  // targets answered after their own pause

  static std::string extension(const std::string& mime) {
    if (mime == "image/jpeg") return "jpg";
    if (mime == "image/webp") return "webp";
    if (mime == "image/vnd.microsoft.icon") return "ico";
    if (mime == "image/svg+xml") return "svg";
    return "png";
  }

  static std::string picture(const std::string& mime, int width, int height, Rgba colour) {
    const auto pixels = two_halves(width, height, colour, {255, 255, 255});
    if (mime == "image/jpeg") return jpeg_bytes(width, height, pixels);
    if (mime == "image/webp") return webp_bytes(width, height, pixels);
    if (mime == "image/vnd.microsoft.icon") return ico_bytes(width, height, pixels);
    return png_bytes(width, height, pixels);
  }

 private:
  void handle(const httplib::Request& request, httplib::Response& response) {
    const std::string& target = request.target;
    const std::string key = request.get_header_value("Authorization");
    if (target.starts_with("/api/v2/search/autocomplete/")) {
      if (!reject_key.empty() && key == "Bearer " + reject_key) {
        response.status = 401;
        response.set_content(R"({"success":false,"errors":["Invalid API key"]})", "application/json");
        return;
      }
      const std::string name = httplib::detail::decode_url(target.substr(28), false);
      std::vector<std::string> hits;
      if (auto found = games.find(name); found != games.end()) {
        for (const auto& [id, hit] : found->second) {
          hits.push_back(fmt::format(R"({{"id":{},"name":"{}","types":[],"verified":true}})", id, hit));
        }
      }
      response.set_content(fmt::format(R"({{"success":true,"data":[{}]}})", fmt::join(hits, ",")),
                           "application/json");
      return;
    }
    if (target.starts_with("/api/v2/")) {
      const std::string rest = target.substr(8);
      const std::string segment = rest.substr(0, rest.find('/'));
      std::vector<std::string> images;
      const auto& listed = listings[segment];
      for (std::size_t i = 0; i < listed.size(); ++i) {
        const std::string ext = extension(listed[i].mime);
        images.push_back(fmt::format(
            R"({{"id":{},"score":0,"style":"alternate","width":80,"height":120,"nsfw":false,"humor":false,)"
            R"("mime":"{}","language":"en","url":"{}/img/{}.{}","thumb":"{}/thumb/{}.{}","lock":false,)"
            R"("epilepsy":false,"upvotes":0,"downvotes":0,"author":{{"name":"a","steam64":"1"}}}})",
            100 + i, listed[i].mime, base(), i, ext, base(), i, ext));
      }
      // A listing for several games (ids joined by commas) answers each in
      // its own envelope, all with the same images.
      const std::string ids = rest.substr(rest.rfind('/') + 1, rest.find('?') - rest.rfind('/') - 1);
      const std::string one = fmt::format(R"({{"success":true,"data":[{}]}})", fmt::join(images, ","));
      if (ids.find(',') == std::string::npos) {
        response.set_content(one, "application/json");
        return;
      }
      std::vector<std::string> each(std::count(ids.begin(), ids.end(), ',') + 1, one);
      response.set_content(fmt::format(R"({{"success":true,"data":[{}]}})", fmt::join(each, ",")), "application/json");
      return;
    }
    const bool full = target.starts_with("/img/");
    if (full || target.starts_with("/thumb/")) {
      if (full && missing_images) {
        response.status = 404;
        return;
      }
      if (full && broken_images) {
        response.set_content("<html>busy</html>", "text/html");
        return;
      }
      if (slow_images.contains(target)) std::this_thread::sleep_for(std::chrono::milliseconds(700));
      if (auto delay = delayed_images.find(target); delay != delayed_images.end()) {
        std::this_thread::sleep_for(delay->second);
      }
      const std::string file = target.substr(full ? 5 : 7);
      const std::size_t index = std::stoul(file.substr(0, file.find('.')));
      for (const auto& [segment, listed] : listings) {
        (void)segment;
        if (index < listed.size() && extension(listed[index].mime) == file.substr(file.find('.') + 1)) {
          if (!listed[index].file.empty()) {
            serve_file(listed[index].file, listed[index].mime, response);
            return;
          }
          const int width = full ? 80 : 40;
          response.set_content(listed[index].bytes.empty()
                                   ? picture(listed[index].mime, width, width * 3 / 2, listed[index].colour)
                                   : listed[index].bytes,
                               listed[index].mime);
          return;
        }
      }
    }
    response.status = 404;
  }

  static void serve_file(const std::filesystem::path& path, const std::string& mime, httplib::Response& response) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
      response.status = 404;
      return;
    }
    auto in = std::make_shared<std::ifstream>(path, std::ios::binary);
    response.set_content_provider(static_cast<std::size_t>(size), mime,
                                  [in](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                    std::string block(std::min<std::size_t>(length, 1 << 16), '\0');
                                    in->seekg(static_cast<std::streamoff>(offset));
                                    in->read(block.data(), static_cast<std::streamsize>(block.size()));
                                    if (in->gcount() <= 0) return false;
                                    return sink.write(block.data(), static_cast<std::size_t>(in->gcount()));
                                  });
  }

  LoopbackServer server_;
};

}  // namespace kelpo::testing
