#include "pictures/webp.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "pictures/limits.h"
#include "pictures/load_ended.h"
#include "pictures/webp_cost.h"
#include "pictures/webp_walk.h"

namespace kelpo {
namespace {

struct AnimDecoderDeleter {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

std::unexpected<std::string> ended() { return std::unexpected(std::string(kLoadEndedReason)); }

// libwebp decodes a still picture straight into the frame, beside what its
// decoder holds (webp_cost.h).
std::expected<DecodedPicture, std::string> decode_still(std::span<const std::uint8_t> bytes, int width, int height,
                                                        PictureBudget& budget, KeepPixels keep,
                                                        PictureBudget::Lease& held, const LoadWatch& watch) {
  DecodeBudget limits;
  if (auto taken = limits.take_frame(width, height); !taken) return std::unexpected(taken.error());
  auto decoder_bytes = webp_decoder_bytes(bytes);
  if (!decoder_bytes) return std::unexpected(std::move(decoder_bytes.error()));
  const std::size_t frame_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  if (watch.ended()) return ended();
  auto lease = budget.reserve(frame_bytes + *decoder_bytes, watch);
  if (!lease) return std::unexpected(std::move(lease.error()));
  // The reservation may have waited for room while the load was ended.
  if (watch.ended()) return ended();
  RgbaFrame frame;
  frame.width = width;
  frame.height = height;
  frame.pixels.resize(frame_bytes);
  if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), frame.pixels.data(), frame.pixels.size(), width * 4)) {
    return std::unexpected("the WebP data is damaged");
  }
  DecodedPicture picture;
  if (keep == KeepPixels::None) return picture;
  picture.frames.push_back(std::move(frame));
  lease->shrink_to(frame_bytes);
  held = std::move(*lease);
  return picture;
}

// The animation decoder keeps two canvases (the current one and the one
// disposed to) and decodes each frame into the current one. Those, the
// largest frame's decode and the frames kept are reserved first; the
// decoder is made only then, as it allocates its canvases at once. What it
// holds and does is known from the walk of the container (webp_walk.h), and
// it is handed the container rebuilt from that walk, never the file, so it
// reads no frame or chunk the walk did not count.
std::expected<DecodedPicture, std::string> decode_animation(std::span<const std::uint8_t> bytes, PictureBudget& budget,
                                                            const AnimationKeep& keep, PictureBudget::Lease& held,
                                                            const LoadWatch& watch) {
  auto walk = walk_webp_animation(bytes);
  if (!walk) return std::unexpected(std::move(walk.error()));
  const int width = walk->canvas_width, height = walk->canvas_height;
  // The container announces the frames; a file past the limits is refused
  // before any frame is decoded.
  DecodeBudget announced;
  for (std::size_t i = 0; i < walk->frames; ++i) {
    if (auto taken = announced.take_frame(width, height); !taken) return std::unexpected(taken.error());
  }
  const std::size_t readable = walk->readable.size();
  if (readable == 0) return std::unexpected("the animated WebP data is damaged");

  const std::size_t canvas = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  // The demuxer's records of frames and chunks, twice: the decoder keeps
  // its own; and the rebuilt container they read.
  const std::size_t chunks = readable + 2;
  const std::size_t bookkeeping = 2 * (chunks * 256 + (std::size_t{64} << 10));
  const std::size_t container_bytes = rebuilt_webp_animation_bytes(*walk);
  const std::size_t working = 2 * canvas + walk->largest_frame_bytes + bookkeeping + container_bytes;
  // What showing the picture whole could never reserve is refused, by a
  // check as by the window.
  const std::size_t shown_bytes = working + canvas * readable;
  if (shown_bytes > budget.capacity()) return std::unexpected(budget.reserve(shown_bytes).error());
  AnimationFrames frames(keep, width, height, readable);
  if (watch.ended()) return ended();
  auto lease = budget.reserve(working + frames.bytes_to_reserve(), watch);
  if (!lease) return std::unexpected(std::move(lease.error()));

  const std::vector<std::uint8_t> container = rebuild_webp_animation(*walk);
  WebPData data{container.data(), container.size()};
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;
  std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> decoder(WebPAnimDecoderNew(&data, &options));
  if (!decoder) return std::unexpected("the animated WebP data is damaged");
  // The frames decoded are the frames costed, or none are.
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info) || info.frame_count != readable) {
    return std::unexpected("the animated WebP data is damaged");
  }
  DecodeBudget limits;
  int previous_ms = 0;
  std::uint32_t decoded = 0;
  // The decoder hands out one canvas at a time; each is taken from the
  // limits before it is kept, and no more are kept than were reserved.
  while (decoded < readable && frames.wants_more() && WebPAnimDecoderHasMoreFrames(decoder.get())) {
    if (watch.ended()) return ended();
    if (auto taken = limits.take_frame(width, height); !taken) return std::unexpected(taken.error());
    std::uint8_t* pixels = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &pixels, &timestamp)) break;
    ++decoded;
    frames.add(pixels, timestamp - previous_ms);
    previous_ms = timestamp;
  }
  if (decoded == 0) return std::unexpected("the animated WebP data is damaged");
  lease->shrink_to(frames.bytes_kept());
  held = std::move(*lease);
  return frames.take();
}

}  // namespace

std::expected<DecodedPicture, std::string> decode_webp(std::span<const std::uint8_t> bytes, PictureBudget& budget,
                                                       const AnimationKeep& keep, PictureBudget::Lease& held,
                                                       const LoadWatch& watch) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK ||
      !picture_size_ok(features.width, features.height)) {
    return std::unexpected("the WebP data is damaged or too large");
  }
  if (!features.has_animation) {
    const KeepPixels whole = keep.pixels == KeepPixels::Scaled ? KeepPixels::Frame : keep.pixels;
    return decode_still(bytes, features.width, features.height, budget, whole, held, watch);
  }
  return decode_animation(bytes, budget, keep, held, watch);
}

}  // namespace kelpo
