// PictureCache: the pictures the pages show from files the program names
// (artwork in a grid folder), from web addresses (SteamGridDB's thumbnails:
// http or https only, never a file) or from bytes built into the program.
//
// The first request of an address starts its load: reading and decoding run
// on the cache's loader threads, never on the main thread, and the picture is
// scaled there to the width it is shown at (an SVG is drawn at that width).
// The main thread turns each finished picture into textures (one per frame of
// an animation) through the TextureUploader. Until then the request answers
// Loading; a picture that cannot be read or decoded answers Failed with the
// reason, and stays failed until the cache forgets it.
//
// The loaders decode within one PictureBudget (pictures/budget.h): a large
// picture waits for room while others decode, rather than adding to the
// peak.
//
// forget_all() drops every picture and every load under way, so the next
// request reads the file again: the pages call it after each change of an
// artwork file.
//
// Every member but the loader threads' work runs on the main thread.
#pragma once

#include <imgui.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "pictures/decode.h"
#include "steamgriddb_client/http.h"

namespace kelpo::ui {

// Makes and deletes textures; the window's uploader talks to OpenGL. Without
// one (frame tests) pictures are decoded but get no texture.
class TextureUploader {
 public:
  virtual ~TextureUploader() = default;
  virtual ImTextureID upload(const RgbaFrame& frame) = 0;
  virtual void release(ImTextureID texture) = 0;
};

enum class PictureState { Loading, Ready, Failed };

// What the cache can show of one picture this frame.
struct ShownPicture {
  PictureState state = PictureState::Loading;
  ImTextureID texture = nullptr;  // the frame due now (animations move on by time)
  float width = 0;                // size in pixels after scaling down
  float height = 0;
  bool animated = false;
  std::string error;  // why it failed
};

class PictureCache {
 public:
  // Loader threads: enough to keep a grid of thumbnails coming while one
  // slow server stalls, few enough not to crowd the machine.
  static constexpr int kLoaderThreads = 4;

  explicit PictureCache(TextureUploader* uploader, HttpLimits limits = {});
  ~PictureCache();  // releases the textures; waits for loads under way
  PictureCache(const PictureCache&) = delete;
  PictureCache& operator=(const PictureCache&) = delete;

  // The picture at the web `address`, scaled to at most `max_width` pixels
  // wide (0: as it is). Starts the load on first request. An address that
  // is not http or https fails; it is never read as a file.
  ShownPicture get(std::string_view address, int max_width);
  // The same for a picture file at a path the program built.
  ShownPicture get_file(const std::filesystem::path& path, int max_width);
  // The same for bytes built into the program, known by `name`.
  ShownPicture get_bytes(std::string_view name, std::span<const std::uint8_t> bytes, int max_width);

  // Forgets every picture: textures are released and loads under way are
  // ignored when they end.
  void forget_all();

  // Turns the finished loads into textures. get() does this too.
  void take_finished();

  // True while any load has not ended.
  bool loading() const;

  // The decoded picture behind a ready request, for tests.
  const DecodedPicture* decoded(std::string_view address, int max_width) const;
  const DecodedPicture* decoded_file(const std::filesystem::path& path, int max_width) const;

 private:
  struct Entry {
    PictureState state = PictureState::Loading;
    DecodedPicture picture;
    std::vector<ImTextureID> textures;
    std::string error;
  };
  struct Job {
    std::string key;
    std::string address;              // set for web pictures
    std::filesystem::path file;       // set for picture files
    std::vector<std::uint8_t> bytes;  // set for built-in pictures
    int max_width = 0;
    std::uint64_t generation = 0;
  };
  struct Finished {
    std::string key;
    std::uint64_t generation = 0;
    std::expected<DecodedPicture, std::string> result;
  };

  ShownPicture request(std::string key, Job job);
  ShownPicture show(const Entry& entry) const;
  void release(Entry& entry);
  void loader();
  Finished load(const Job& job);

  TextureUploader* uploader_;
  HttpLimits limits_;
  std::map<std::string, Entry, std::less<>> entries_;
  std::uint64_t generation_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;            // guarded by mutex_
  std::vector<Finished> finished_;  // guarded by mutex_
  std::size_t in_flight_ = 0;       // guarded by mutex_: queued or being loaded
  bool stopping_ = false;           // guarded by mutex_
  PictureBudget budget_;  // what the loaders' decoders hold at once
  std::vector<std::thread> threads_;
};

}  // namespace kelpo::ui
