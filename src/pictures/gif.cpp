// stb_image's frame-by-frame GIF reader is internal to its implementation, so
// this file compiles a private copy of the GIF part of stb_image (every
// function static to this file; nothing clashes with libstb).
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include "pictures/gif.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "pictures/animation_frames.h"
#include "pictures/gif_walk.h"
#include "pictures/limits.h"
#include "pictures/load_ended.h"

namespace kelpo {
namespace {

// stb's decoder state with its three canvases, freed on every way out.
struct GifState {
  stbi__gif gif{};
  ~GifState() {
    STBI_FREE(gif.out);
    STBI_FREE(gif.history);
    STBI_FREE(gif.background);
  }
};

// What stb reads of one image. stb walks the whole string of every LZW code
// it reads, and keeps doing so once the image is full, drawing nothing: an
// image of one pixel followed by megabytes of codes naming the longest
// strings (thousands of pixels each) takes seconds per megabyte. So stb
// reads through these callbacks, a few bytes at a time, and once the image
// is full (or the load was ended) it is told the data has ended: it reads
// zeros from then on, each a one-pixel code, to the end of the sub-block it
// is in, and returns the image.
struct GifReader {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
  std::size_t data = 0;
  std::size_t end = 0;
  const stbi__gif* gif = nullptr;
  const LoadWatch* watch = nullptr;
};

// Bytes handed to stb at a time: what it may read past the image's last
// pixel. 16 bytes hold at most 42 codes, each naming at most 8,192 pixels.
constexpr std::size_t kGifReadBytes = 16;

int read_gif(void* user, char* data, int size) {
  auto& reader = *static_cast<GifReader*>(user);
  if (load_ended(reader.watch)) return 0;
  // Past the image's first data byte stb has read its descriptor, so the
  // decoder's rows are this image's: its last row written means it is full.
  if (reader.at > reader.data && reader.gif->cur_y >= reader.gif->max_y) return 0;
  const std::size_t n = std::min({static_cast<std::size_t>(size), kGifReadBytes, reader.end - reader.at});
  std::copy_n(reader.bytes.data() + reader.at, n, data);
  reader.at += n;
  return static_cast<int>(n);
}

void skip_gif(void* user, int n) {
  auto& reader = *static_cast<GifReader*>(user);
  if (n > 0) reader.at += std::min(static_cast<std::size_t>(n), reader.end - reader.at);
}

int gif_at_end(void* user) {
  const auto& reader = *static_cast<GifReader*>(user);
  return reader.at >= reader.end;
}

}  // namespace

std::expected<DecodedPicture, std::string> decode_gif(std::span<const std::uint8_t> bytes, PictureBudget& budget,
                                                      const AnimationKeep& keep, PictureBudget::Lease& held,
                                                      const LoadWatch& watch) {
  if (watch.ended()) return std::unexpected(std::string(kLoadEndedReason));
  // The logical screen's size sits right after the six-byte signature; stb
  // allocates its canvases from it before decoding any frame.
  if (bytes.size() < 13 || bytes.size() > static_cast<std::size_t>(INT_MAX)) {
    return std::unexpected("the GIF data is damaged");
  }
  const int canvas_width = bytes[6] | (bytes[7] << 8);
  const int canvas_height = bytes[8] | (bytes[9] << 8);
  if (!picture_size_ok(canvas_width, canvas_height)) {
    return std::unexpected("the picture is damaged or too large");
  }

  // A file whose frames cannot all fit is refused before any is decoded.
  const auto walked = walk_gif(bytes, kMaxPictureFrames + 1);
  if (!walked) return std::unexpected(walked.error());
  const std::vector<GifImage>& found = *walked;
  const std::size_t images = found.size();
  DecodeBudget announced;
  for (std::size_t i = 0; i < images; ++i) {
    if (auto taken = announced.take_frame(canvas_width, canvas_height); !taken) return std::unexpected(taken.error());
  }
  const std::size_t canvas = static_cast<std::size_t>(canvas_width) * static_cast<std::size_t>(canvas_height);
  // What showing the picture whole could never reserve is refused, by a
  // check as by the window, so a download never keeps a GIF the window
  // refuses.
  const std::size_t shown_bytes = 9 * canvas + images * canvas * 4 + sizeof(GifState);
  if (shown_bytes > budget.capacity()) return std::unexpected(budget.reserve(shown_bytes).error());
  AnimationFrames frames(keep, canvas_width, canvas_height, images);
  // Unless every frame is kept whole, the two canvases "restore to
  // previous" may go back to are kept apart.
  const bool own_history = keep.pixels != KeepPixels::Frame && images >= 3;
  const std::size_t history_bytes = own_history ? 2 * canvas * 4 : 0;
  auto lease = budget.reserve(9 * canvas + history_bytes + frames.bytes_to_reserve() + sizeof(GifState), watch);
  if (!lease) return std::unexpected(std::move(lease.error()));

  // stbi__gif holds the LZW table (tens of KB): too much for a small stack.
  auto state = std::make_unique<GifState>();
  std::vector<std::uint8_t> history[2];
  if (own_history) {
    history[0].resize(canvas * 4);
    history[1].resize(canvas * 4);
  }
  DecodeBudget limits;
  std::size_t decoded = 0;
  // The frames kept is what was reserved: a file whose blocks the count
  // above read differently from stb ends there.
  while (decoded < images && frames.wants_more()) {
    // A load ended is seen here and, inside a frame, by the reader; the
    // state, its canvases, the frames and the lease are freed on the way out.
    if (watch.ended()) return std::unexpected(std::string(kLoadEndedReason));
    // Disposal "restore to previous" needs the canvas before the last one.
    stbi_uc* two_back = nullptr;
    if (decoded >= 2) {
      two_back = own_history ? history[decoded % 2].data() : frames.frame_pixels(decoded - 2);
    }
    int components = 0;
    const GifImage& image = found[decoded];
    GifReader reader{bytes, image.begin, image.data, image.end, &state->gif, &watch};
    stbi_io_callbacks callbacks{read_gif, skip_gif, gif_at_end};
    stbi__context context;
    stbi__start_callbacks(&context, &callbacks, &reader);
    stbi_uc* pixels = stbi__gif_load_next(&context, &state->gif, &components, 4, two_back);
    if (watch.ended()) return std::unexpected(std::string(kLoadEndedReason));
    // stb marks the end of the frames by returning its context; a damaged
    // frame after good ones ends the animation there, as stb's own loader does.
    if (pixels == reinterpret_cast<stbi_uc*>(&context) || !pixels) break;
    if (auto taken = limits.take_frame(state->gif.w, state->gif.h); !taken) return std::unexpected(taken.error());
    if (own_history) std::copy_n(pixels, canvas * 4, history[decoded % 2].data());
    frames.add(pixels, state->gif.delay);
    ++decoded;
  }
  if (decoded == 0) return std::unexpected("the GIF data is damaged");
  lease->shrink_to(frames.bytes_kept());
  held = std::move(*lease);
  return frames.take();
}

}  // namespace kelpo
