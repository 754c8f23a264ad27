// PictureCache: the pictures the pages show from files the program names
// (artwork in a grid folder), from web addresses (SteamGridDB's thumbnails:
// http or https only, never a file) or from bytes built into the program.
//
// The first request of an address starts its load: reading and decoding run
// on the cache's loader threads, never on the main thread, and the picture is
// scaled there to the width it is shown at. An SVG is checked there and then
// drawn at that width in a child process (svg_child.h), on a lane of its own
// with at most kDrawingChildren children at once: a drawing that runs to its
// deadline holds back neither the frames nor the ordinary pictures asked for
// after it, and the children's memory stays bounded. The main thread turns
// each finished picture into textures (one per frame of an animation) through
// the TextureUploader. Until then the request answers Loading; a picture that
// cannot be read, decoded or drawn answers Failed with the reason, and stays
// failed until the cache forgets it.
//
// The loaders decode within one PictureBudget (pictures/budget.h): a large
// picture waits for room while others decode, rather than adding to the
// peak.
//
// forget_all() drops every picture and every load under way, so the next
// request reads the file again: the pages call it after each change of an
// artwork file. end_frame() ends the drawings that the frame did not ask for
// (the page was left, the game changed). Either kills the children at once;
// nothing waits for them.
//
// Every member but the loader and drawing threads' work runs on the main
// thread.
#pragma once

#include <imgui.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "os/cancel_signal.h"
#include "pictures/decode.h"
#include "pictures/svg_child.h"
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
  // SVG drawings at once, each a child of up to SvgDrawingBounds'
  // memory_bytes: with the default 256 MB, two children and the window stay
  // well under a gigabyte.
  static constexpr int kDrawingChildren = 2;

  // SVGs are drawn in copies of this very program (SvgDrawer::this_program)
  // within `svg_bounds`.
  explicit PictureCache(TextureUploader* uploader, HttpLimits limits = {}, SvgDrawingBounds svg_bounds = {});
  // Releases the textures; ends the drawings under way and waits for the
  // reads under way (bounded by `limits`).
  ~PictureCache();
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

  // Forgets every picture: textures are released, drawings under way are
  // ended, reads under way are never drawn and are ignored when they end.
  void forget_all();

  // Closes one frame: every picture still loading that no request asked
  // for since the previous call is forgotten, so a later request loads it
  // anew, and its load is ended: a drawing's child is killed, a load waiting
  // for a loader is dropped, a read under way ends by itself (reads are
  // bounded) and is never drawn. The window calls it after each frame.
  void end_frame();

  // Turns the finished loads into textures. get() does this too.
  void take_finished();

  // True while any load has not ended.
  bool loading() const;
  // Drawing children running now.
  std::size_t drawings_under_way() const;

  // The decoded picture behind a ready request, for tests.
  const DecodedPicture* decoded(std::string_view address, int max_width) const;
  const DecodedPicture* decoded_file(const std::filesystem::path& path, int max_width) const;

 private:
  struct Entry {
    PictureState state = PictureState::Loading;
    DecodedPicture picture;
    std::vector<ImTextureID> textures;
    std::string error;
    std::uint64_t ticket = 0;  // the load that fills it
    std::uint64_t frame = 0;   // the frame that last asked for it
  };
  struct Job {
    std::string key;
    std::string address;              // set for web pictures
    std::filesystem::path file;       // set for picture files
    std::vector<std::uint8_t> bytes;  // set for built-in pictures
    int max_width = 0;
    std::uint64_t ticket = 0;
  };
  // An SVG that passed its checks, waiting for a drawing child.
  struct Drawing {
    std::string key;
    std::uint64_t ticket = 0;
    std::vector<std::uint8_t> bytes;
    int width = 0;
  };
  struct Finished {
    std::string key;
    std::uint64_t ticket = 0;
    std::expected<DecodedPicture, std::string> result;
  };

  ShownPicture request(std::string key, Job job);
  ShownPicture show(const Entry& entry) const;
  void release(Entry& entry);
  void loader();
  void drawer();
  // A finished load, or the SVG it hands to the drawing lane.
  std::variant<Finished, Drawing> load(Job& job);
  // Under mutex_: ends the drawing of `ticket`, waiting or under way; false
  // when it is neither.
  bool end_drawing_locked(std::uint64_t ticket);

  TextureUploader* uploader_;
  HttpLimits limits_;
  std::expected<SvgDrawer, std::string> svg_;
  std::map<std::string, Entry, std::less<>> entries_;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t frame_ = 1;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable draw_wake_;
  std::deque<Job> jobs_;            // guarded by mutex_
  std::deque<Drawing> drawings_;    // guarded by mutex_
  // The drawings under way, by ticket, with the signal that ends each.
  std::map<std::uint64_t, std::shared_ptr<os::CancelSignal>> running_;  // guarded by mutex_
  std::set<std::uint64_t> reading_;    // guarded by mutex_: loads on a loader thread
  std::set<std::uint64_t> abandoned_;  // guarded by mutex_: of those, the ones never to be drawn
  std::vector<Finished> finished_;  // guarded by mutex_
  std::size_t in_flight_ = 0;       // guarded by mutex_: queued, being loaded or drawn
  bool stopping_ = false;           // guarded by mutex_
  PictureBudget budget_;  // what the loaders' decoders hold at once
  std::vector<std::thread> threads_;
  std::vector<std::thread> drawing_threads_;  // guarded by mutex_
};

}  // namespace kelpo::ui
