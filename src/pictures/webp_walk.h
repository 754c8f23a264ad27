// The walk of an animated WebP's container that comes before libwebp sees
// it. libwebp's demuxer (which its animation decoder runs too) keeps a
// record for every chunk and every frame of the file: a 64 MB file of 8.4
// million empty chunks costs it 256 MB before a frame is looked at. And its
// decoder builds each frame's prefix-code tables anew: 800 frames each
// within every per-frame limit take it minutes. So the chunks are counted
// here, one after the other as the demuxer reads them, and each frame's
// headers are read (webp_cost.h); a file past what any picture needs is
// refused before the demuxer is made.
//
// Pure function; call it from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace kelpo {

// Chunks beside the frames that a picture may hold: VP8X, ICCP, ANIM, EXIF
// and XMP, and room for chunks of tools libwebp does not know.
inline constexpr std::size_t kMaxWebpChunksBesideFrames = 64;
// The prefix-code tables of all frames of one animation together, as
// libwebp builds them one frame after the other. Building them is most of
// the work of a lossless frame with many codes: 4 to 6 s per GB on one core
// of the development machine. Ordinary animations need far less: libwebp's
// encoder writes 0.1 to 0.2 MB of them for a lossless frame of artwork, 100
// such frames of 600x900 take 3 MB, 1,000 one-pixel frames 11 MB
// (tools/picture_walk_costs.cpp).
inline constexpr std::size_t kMaxWebpAnimationTableBytes = std::size_t{256} << 20;

struct WebpAnimationWalk {
  int canvas_width = 0;
  int canvas_height = 0;
  // ANMF chunks in the file.
  std::size_t frames = 0;
  // The frames, from the first, whose headers read; a frame whose headers
  // do not read ends the animation there, as libwebp's decoder ends it.
  std::size_t readable = 0;
  // The most any one readable frame's decode holds (webp_cost.h).
  std::size_t largest_frame_bytes = 0;
  // The readable frames' prefix-code tables together.
  std::size_t table_bytes = 0;
};

// Walks the RIFF container of an animated WebP (a VP8X chunk first). Fails
// with "the animated WebP data is damaged" when no VP8X chunk opens it, and
// with "the picture is too large: ..." when it holds more than
// kMaxPictureFrames frames or kMaxWebpChunksBesideFrames other chunks, when
// a frame's prefix-code tables pass kMaxWebpCodeTableBytes, or when all
// frames' tables pass kMaxWebpAnimationTableBytes. Stops at the first count
// past its limit, so it takes time in proportion to what it allows.
std::expected<WebpAnimationWalk, std::string> walk_webp_animation(std::span<const std::uint8_t> bytes);

}  // namespace kelpo
