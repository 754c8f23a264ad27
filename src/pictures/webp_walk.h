// The walk of an animated WebP's container that comes before libwebp sees
// it. libwebp's demuxer (which its animation decoder runs too) keeps a
// record for every chunk and every frame of the file: a 64 MB file of 8.4
// million empty chunks costs it 256 MB before a frame is looked at. And its
// decoder builds each frame's prefix-code tables anew: 800 frames each
// within every per-frame limit take it minutes. So the chunks are counted
// here, and each frame's headers are read (webp_cost.h); a file past what
// any picture needs is refused before the demuxer is made.
//
// The demuxer does not read a frame's ANMF chunk as one piece: it stops
// after the frame's image and reads whatever else the chunk holds as more
// chunks and frames of the file, nested ones included. Rather than follow
// every such layout, libwebp is never handed the file itself: it gets the
// container rebuilt from what this walk read and costed
// (rebuild_webp_animation), so it can read nothing the walk did not. What a
// frame's chunk holds after its image counts with the file's other chunks,
// as the demuxer would have read it, so a file never holds more chunks
// inside its frames than beside them.
//
// Pure functions; call them from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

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

// One frame as the walk read it: views into the walked file.
struct WebpWalkedFrame {
  // The ANMF chunk's first 16 bytes: the frame's place, size, delay and
  // flags.
  std::span<const std::uint8_t> header;
  // Its image exactly as the demuxer hands it to the decoder: an optional
  // ALPH chunk, then a VP8 chunk (or a VP8L chunk alone), each with its
  // header and padding.
  std::span<const std::uint8_t> image;
};

struct WebpAnimationWalk {
  int canvas_width = 0;
  int canvas_height = 0;
  // The VP8X chunk's flags.
  std::uint8_t flags = 0;
  // The first ANIM chunk's 6 bytes: background colour and loop count.
  std::span<const std::uint8_t> animation;
  // ANMF chunks in the file.
  std::size_t frames = 0;
  // The frames, from the first, whose headers read; a frame whose headers
  // do not read ends the animation there, as libwebp's decoder ends it.
  std::vector<WebpWalkedFrame> readable;
  // The most any one readable frame's decode holds (webp_cost.h).
  std::size_t largest_frame_bytes = 0;
  // The readable frames' prefix-code tables together.
  std::size_t table_bytes = 0;
};

// Walks the RIFF container of an animated WebP (a VP8X chunk first). Fails
// with "the animated WebP data is damaged" when no VP8X chunk opens it or a
// frame comes before the ANIM chunk, and with "the picture is too large:
// ..." when it holds more than kMaxPictureFrames frames or
// kMaxWebpChunksBesideFrames other chunks, when a frame's prefix-code tables
// pass kMaxWebpCodeTableBytes, or when all frames' tables pass
// kMaxWebpAnimationTableBytes. Reads each chunk's header, those inside
// frames too, and stops at the first count past its limit, so it takes time
// in proportion to what it allows.
std::expected<WebpAnimationWalk, std::string> walk_webp_animation(std::span<const std::uint8_t> bytes);

// The size of rebuild_webp_animation's container.
std::size_t rebuilt_webp_animation_bytes(const WebpAnimationWalk& walk);

// A container of the walk's readable frames alone: RIFF, a VP8X chunk with
// the walk's canvas and its animation and alpha flags, the ANIM chunk, and
// one ANMF chunk per frame holding its header and image and nothing else.
// The demuxer finds in it exactly the walk's readable frames. `walk` must
// still view the bytes it walked.
std::vector<std::uint8_t> rebuild_webp_animation(const WebpAnimationWalk& walk);

}  // namespace kelpo
