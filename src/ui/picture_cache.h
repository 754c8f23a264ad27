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
// after it, and the children's memory stays bounded. Until a picture is ready
// the request answers Loading; a picture that cannot be read, decoded or
// drawn answers Failed with the reason, and stays failed until the cache
// forgets it.
//
// Every load ends when nobody waits for it. Each load on a loader thread or
// in a drawing child holds a CancelSignal that its read, its check and its
// decode look at (load_ended.h); forget_all(), end_frame() for a load the
// frame did not ask for, and the destructor flip it. So leaving a page ends
// its loads within a moment, and closing the window never waits for a
// server, a decode or a drawing.
//
// What stays bounded:
// - Decoding: the loaders decode within one PictureBudget (budget.h), so a
//   large picture waits for room rather than adding to the peak.
// - What the cache keeps: every frame it holds, as pixels (until its texture
//   is made) or as a texture (width * height * 4 bytes on the GPU), counts
//   against CacheBounds::kept_bytes, by the rules of kept_pictures.h:
//   - An animation's frames may take at most kept_bytes / 4 (its share);
//     one past its share shows its first frame, still, not the frames that
//     fit. An animation keeps its frames beyond the first only when they fit
//     beside the pictures on screen (asked for this frame or the last) and
//     room for the first frames of those still loading; otherwise it shows
//     its first frame.
//   - A picture that arrives when it would not fit first pushes out the
//     pictures asked for least recently among those off screen; those load
//     again when asked for. The pictures on screen are never pushed out
//     (they would load again at once, for ever).
//   - A still, or an animation's first frame, that still does not fit
//     takes the frames beyond the first of the animations on screen, the
//     largest first: their textures are released, and they show their
//     first frame as a still from then on. So a still on screen is never
//     starved by animations on screen.
//   - Only when the stills and first frames on screen fill the bound does a
//     picture fail, with kNoRoomReason, until a frame no longer asks for it
//     (then it is loaded again when asked for); nothing kept is touched.
// - Textures: with an uploader, frames become textures on the main thread at
//   most upload_bytes_per_frame per frame (at least one texture a frame), so
//   the window keeps answering while a large animation arrives. A frame's
//   pixels are dropped once its texture is made; the picture keeps its size
//   and frame delays. A still shows once its texture is made; an animation
//   shows its first frame until all its textures are made, then plays.
// - The drawing lane: at most drawings_held SVG documents, and
//   drawing_bytes_held of their bytes (one document alone always fits), are
//   held in memory, waiting for a child or being drawn. A loader that finds
//   the lane full drops the document's bytes; its load waits unread, in
//   order, and is read and checked again when the lane has room.
//
// Every member but the loader and drawing threads' work runs on the main
// thread.
#pragma once

#include <imgui.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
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
#include "ui/kept_pictures.h"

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

// Why a picture failed that the cache had no room to keep.
inline constexpr std::string_view kNoRoomReason = "there is no room left to keep the picture";

// What the cache may hold; the defaults are the window's.
struct CacheBounds {
  // Frames and textures kept. Sized from what the pages show (ui_bench): the
  // Images page's 500 shortcut thumbnails of 100x150 take 30 MB, a listing
  // of fifty 600x900 candidates shown 225 wide 14.5 MB as stills, and an
  // ordinary animated candidate 9-30 MB (30 to 100 frames of 225x337), so
  // 256 MB holds all of those stills and several whole animations. With the
  // decoders' 512 MB (budget.h) and the program's own few tens of MB, the
  // window stays well under 1 GB; the drawing children's memory is their own.
  std::size_t kept_bytes = std::size_t{256} << 20;
  // Texture bytes made in one frame: 16 MB is a whole listing of still
  // candidates (14.5 MB), or 55 frames of an animated one, and a sixteenth
  // of the bound, so even pictures that fill it arrive over 16 frames
  // rather than in one long frame.
  std::size_t upload_bytes_per_frame = std::size_t{16} << 20;
  // SVG documents held by the drawing lane: two being drawn and two waiting
  // keep both children busy.
  std::size_t drawings_held = 4;
  std::size_t drawing_bytes_held = std::size_t{32} << 20;
};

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

  // Draws an SVG document `width` pixels wide; must honour `cancel` (ends
  // with a failure soon after it is flipped). Called on the drawing threads.
  using DrawSvg = std::function<std::expected<DecodedPicture, std::string>(
      std::span<const std::uint8_t> bytes, int width, const os::CancelSignal* cancel)>;

  // SVGs are drawn in copies of this very program (SvgDrawer::this_program)
  // within `svg_bounds`.
  explicit PictureCache(TextureUploader* uploader, HttpLimits limits = {}, SvgDrawingBounds svg_bounds = {});
  // With bounds of its own, and SVGs drawn by `draw` (tests, benchmarks).
  PictureCache(TextureUploader* uploader, HttpLimits limits, CacheBounds bounds, DrawSvg draw);
  // Ends every load under way (their signals are flipped, waits for room in
  // the budget end, drawing children are killed), joins the threads, and
  // releases the textures. Returns within a moment of the slowest read,
  // check or decode reaching its next check of the signal.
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

  // What get() or get_file() would show now, without asking for it: no load
  // starts and the picture does not count as drawn, so it may be pushed out
  // and its load ended. A page lays out the pictures scrolled out of view
  // with it, keeping their size, and asks only for those it shows.
  ShownPicture peek(std::string_view address, int max_width) const;
  ShownPicture peek_file(const std::filesystem::path& path, int max_width) const;

  // Forgets every picture: textures are released, and every load under way
  // is ended (its signal flipped) and ignored when it ends.
  void forget_all();

  // Closes one frame: every picture still loading that no request asked
  // for since the previous call is forgotten, so a later request loads it
  // anew, and its load is ended: a drawing's child is killed, a load waiting
  // for a loader or for the drawing lane is dropped, a read, check or decode
  // under way is ended through its signal and never shown. So is a picture
  // that failed for want of room. Starts the next frame's texture budget.
  // The window calls it after each frame.
  void end_frame();

  // Takes the finished loads (making room for them) and makes the textures
  // this frame's budget allows. get() does this too.
  void take_finished();

  // True while any load has not ended.
  bool loading() const;
  // Drawing children running now.
  std::size_t drawings_under_way() const;
  // What the loaders' decodes share, for measurements.
  const PictureBudget& budget() const { return budget_; }
  // SVG documents the drawing lane holds in memory (waiting or being drawn).
  std::size_t drawings_held() const;
  // SVG loads waiting unread for room in the drawing lane.
  std::size_t drawings_waiting_unread() const;
  // Bytes of frames and textures kept now.
  std::size_t kept_bytes() const { return kept_.bytes(); }

  // The decoded picture behind a ready request, for tests. With an uploader
  // its frames have no pixels once their textures are made (the sizes and
  // delays stay).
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
    bool no_room = false;      // failed with kNoRoomReason
  };
  struct Job {
    std::string key;
    std::string address;              // set for web pictures
    std::filesystem::path file;       // set for picture files
    std::vector<std::uint8_t> bytes;  // set for built-in pictures
    int max_width = 0;
    std::uint64_t ticket = 0;
    bool lane_turn = false;  // an SVG read again now that the lane has room for it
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
  using Entries = std::map<std::string, Entry, std::less<>>;

  ShownPicture request(std::string key, Job job);
  ShownPicture show(const Entry& entry) const;
  void release(Entry& entry);
  // Makes `entry` ready with `picture` as kept_ allows, forgetting the
  // pictures pushed out for it and cutting the animations that give up
  // their frames; or fails it with kNoRoomReason.
  void keep(Entry& entry, const std::string& key, DecodedPicture picture);
  // Cuts an animation past its share to its first frame. Any thread.
  void keep_share(DecodedPicture& picture) const;
  // Drops a kept animation's frames and textures beyond its first.
  void cut_to_first_frame(Entry& entry);
  bool on_screen(const Entry& entry) const { return entry.frame + 1 >= frame_; }
  void make_textures();
  void loader();
  void drawer();
  // A finished load, or the SVG it hands to the drawing lane.
  std::variant<Finished, Drawing> load(Job& job, const os::CancelSignal* cancel);
  // Under mutex_: ends the load of `ticket` wherever it is.
  void end_load_locked(std::uint64_t ticket);
  // Under mutex_: whether the lane takes a document of `bytes` now.
  bool lane_takes_locked(std::size_t bytes, bool lane_turn) const;
  // Under mutex_: sends the first load waiting for the lane to be read
  // again when the lane has room for it.
  void give_lane_turn_locked();
  std::size_t lane_held_locked() const { return drawings_.size() + running_.size(); }

  TextureUploader* uploader_;
  HttpLimits limits_;
  CacheBounds bounds_;
  DrawSvg draw_;
  Entries entries_;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t frame_ = 1;
  KeptPictures kept_;  // the sizes of the pictures kept, and the bound's rules
  std::deque<std::string> uploads_;  // keys of pictures whose textures are not all made
  std::size_t uploaded_this_frame_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable draw_wake_;
  std::deque<Job> jobs_;          // guarded by mutex_
  std::deque<Drawing> drawings_;  // guarded by mutex_
  std::size_t lane_bytes_ = 0;    // guarded by mutex_: bytes of drawings_ and of those under way
  std::deque<Job> lane_waiting_;  // guarded by mutex_: SVG loads waiting unread for the lane
  bool lane_turn_out_ = false;    // guarded by mutex_: one of those is being read again
  // The drawings under way, by ticket, with the signal that ends each.
  std::map<std::uint64_t, std::shared_ptr<os::CancelSignal>> running_;  // guarded by mutex_
  // The loads on a loader thread, by ticket, with the signal that ends each.
  std::map<std::uint64_t, std::shared_ptr<os::CancelSignal>> reading_;  // guarded by mutex_
  std::set<std::uint64_t> abandoned_;  // guarded by mutex_: of those, the ones never to be shown
  std::vector<Finished> finished_;     // guarded by mutex_
  std::size_t in_flight_ = 0;          // guarded by mutex_: queued, being loaded, waiting or drawn
  bool stopping_ = false;              // guarded by mutex_
  PictureBudget budget_;  // what the loaders' decoders hold at once
  std::vector<std::thread> threads_;
  std::vector<std::thread> drawing_threads_;  // guarded by mutex_
};

}  // namespace kelpo::ui
