#include "pictures/webp.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <memory>

#include "pictures/limits.h"
#include "pictures/load_ended.h"
#include "pictures/webp_cost.h"

namespace kelpo {
namespace {

struct DemuxDeleter {
  void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};
struct AnimDecoderDeleter {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

std::unexpected<std::string> ended() { return std::unexpected(std::string(kLoadEndedReason)); }

// libwebp decodes a still picture straight into the frame, beside what its
// decoder holds (webp_cost.h).
std::expected<DecodedPicture, std::string> decode_still(std::span<const std::uint8_t> bytes, int width, int height,
                                                        PictureBudget& budget, KeepPixels keep,
                                                        PictureBudget::Lease& held, const os::CancelSignal* cancel) {
  DecodeBudget limits;
  if (auto taken = limits.take_frame(width, height); !taken) return std::unexpected(taken.error());
  auto decoder_bytes = webp_decoder_bytes(bytes);
  if (!decoder_bytes) return std::unexpected(std::move(decoder_bytes.error()));
  const std::size_t frame_bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  if (load_ended(cancel)) return ended();
  auto lease = budget.reserve(frame_bytes + *decoder_bytes, cancel);
  if (!lease) return std::unexpected(std::move(lease.error()));
  // The reservation may have waited for room while the load was ended.
  if (load_ended(cancel)) return ended();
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

// What the frames of an animation need decoded one at a time: the most any
// one frame's decode holds, and how many frames read. A frame whose headers
// do not read ends the animation there, as libwebp's decoder would end it;
// a frame whose tables are too large refuses the whole picture.
struct FrameCosts {
  std::size_t largest = 0;
  std::uint32_t readable = 0;
};

std::expected<FrameCosts, std::string> frame_costs(WebPDemuxer* demuxer, std::uint32_t frame_count) {
  FrameCosts costs;
  WebPIterator frame;
  for (std::uint32_t i = 1; i <= frame_count; ++i) {
    if (!WebPDemuxGetFrame(demuxer, static_cast<int>(i), &frame)) break;
    auto bytes = webp_decoder_bytes({frame.fragment.bytes, frame.fragment.size});
    WebPDemuxReleaseIterator(&frame);
    if (!bytes) {
      if (bytes.error().starts_with("the picture is too large")) return std::unexpected(std::move(bytes.error()));
      break;
    }
    costs.largest = std::max(costs.largest, *bytes);
    ++costs.readable;
  }
  return costs;
}

// The animation decoder keeps two canvases (the current one and the one
// disposed to) and decodes each frame into the current one. Those, the
// largest frame's decode and the frames kept are reserved first; the
// decoder is made only then, as it allocates its canvases at once.
std::expected<DecodedPicture, std::string> decode_animation(std::span<const std::uint8_t> bytes, PictureBudget& budget,
                                                            const AnimationKeep& keep, PictureBudget::Lease& held,
                                                            const os::CancelSignal* cancel) {
  WebPData data{bytes.data(), bytes.size()};
  std::unique_ptr<WebPDemuxer, DemuxDeleter> demuxer(WebPDemux(&data));
  if (!demuxer) return std::unexpected("the animated WebP data is damaged");
  const std::uint32_t canvas_width = WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_WIDTH);
  const std::uint32_t canvas_height = WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_HEIGHT);
  const std::uint32_t frame_count = WebPDemuxGetI(demuxer.get(), WEBP_FF_FRAME_COUNT);
  const int width = static_cast<int>(canvas_width), height = static_cast<int>(canvas_height);
  // The container announces the frames; a file past the limits is refused
  // before any frame is decoded.
  DecodeBudget announced;
  for (std::uint32_t i = 0; i < frame_count; ++i) {
    if (auto taken = announced.take_frame(width, height); !taken) return std::unexpected(taken.error());
  }
  auto costs = frame_costs(demuxer.get(), frame_count);
  if (!costs) return std::unexpected(std::move(costs.error()));
  if (costs->readable == 0) return std::unexpected("the animated WebP data is damaged");
  demuxer.reset();

  const std::size_t canvas = std::size_t{canvas_width} * canvas_height * 4;
  // The demuxer's records of frames and chunks, twice: the decoder keeps its own.
  const std::size_t bookkeeping = 2 * (std::size_t{frame_count} * 256 + (std::size_t{64} << 10));
  const std::size_t working = 2 * canvas + costs->largest + bookkeeping;
  // What showing the picture whole could never reserve is refused, by a
  // check as by the window.
  const std::size_t shown_bytes = working + canvas * costs->readable;
  if (shown_bytes > budget.capacity()) return std::unexpected(budget.reserve(shown_bytes).error());
  AnimationFrames frames(keep, width, height, costs->readable);
  if (load_ended(cancel)) return ended();
  auto lease = budget.reserve(working + frames.bytes_to_reserve(), cancel);
  if (!lease) return std::unexpected(std::move(lease.error()));

  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;
  std::unique_ptr<WebPAnimDecoder, AnimDecoderDeleter> decoder(WebPAnimDecoderNew(&data, &options));
  if (!decoder) return std::unexpected("the animated WebP data is damaged");
  DecodeBudget limits;
  int previous_ms = 0;
  std::uint32_t decoded = 0;
  // The decoder hands out one canvas at a time; each is taken from the
  // limits before it is kept, and no more are kept than were reserved.
  while (decoded < costs->readable && frames.wants_more() && WebPAnimDecoderHasMoreFrames(decoder.get())) {
    if (load_ended(cancel)) return ended();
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
                                                       const os::CancelSignal* cancel) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK ||
      !picture_size_ok(features.width, features.height)) {
    return std::unexpected("the WebP data is damaged or too large");
  }
  if (!features.has_animation) {
    const KeepPixels whole = keep.pixels == KeepPixels::Scaled ? KeepPixels::Frame : keep.pixels;
    return decode_still(bytes, features.width, features.height, budget, whole, held, cancel);
  }
  return decode_animation(bytes, budget, keep, held, cancel);
}

}  // namespace kelpo
