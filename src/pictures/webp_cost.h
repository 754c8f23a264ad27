// What libwebp 1.2.4 allocates while it decodes one WebP image (a still
// picture, or one frame of an animation), found from the headers before
// anything is decoded, so that the decode reserves it from its PictureBudget
// first (budget.h). Beside the RGBA frame it decodes into, libwebp holds:
//
// - lossless (VP8L), with W x H the picture, w its width once colour
//   indexing has bundled pixels, c the colour cache bits and G the groups of
//   prefix codes:
//     G x (kTableSize[c] x 4 + 568)   prefix-code tables of every group (a
//                                     table of 2954 to 5004 four-byte entries
//                                     per group, and its HTreeGroup)
//   + (w x H + 17 x W) x 4            its own copy of the pixels, and the
//                                     rows it hands out
//   + the transforms' sub-images x 4 (and 1 KB per palette)
//   + the entropy image x 4 and 256 KB for renumbering its groups
//   + 256 KB (the decoder, caches, the sub-images' own codes while read).
//   G is the groups the entropy image names, or, when it names more than
//   1,000 (or more than w x H), the distinct groups it uses, which libwebp
//   renumbers. An entropy image of at most 65,536 pixels (tiles) is decoded
//   to count them; past that, G <= min(65536, max(min(1000, w x H), tiles)),
//   tiles being ceil(w / 2^bits) x ceil(H / 2^bits) for its tile bits (2 to
//   9). libwebp's encoder keeps tiles at most 2,600, so ordinary pictures
//   are always counted.
// - lossy (VP8): 160 bytes per column of W (macroblock rows, filter and
//   upsampling rows) and 256 KB; with an ALPH chunk, two W x H alpha planes
//   and, when the plane is compressed, a lossless decode of W x H as above.
//
// A picture whose tables alone would pass kMaxWebpCodeTableBytes is refused.
// Pure functions; call them from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "pictures/vp8l_header.h"

namespace kelpo {

// The prefix-code tables one WebP image may ask libwebp for. A hostile file
// of 295 KB names 65,536 groups (800 MB of tables); ordinary pictures need
// a few MB (at most 2,600 groups, 32 MB).
inline constexpr std::size_t kMaxWebpCodeTableBytes = std::size_t{64} << 20;

// What decoding one image costs libwebp: the most it holds beside the RGBA
// frame, and the part of that which is prefix-code tables (their building is
// most of the work of a lossless image whose codes are many).
struct WebpImageCost {
  std::size_t decoder_bytes = 0;
  std::size_t table_bytes = 0;
};
std::expected<WebpImageCost, std::string> webp_image_cost(std::span<const std::uint8_t> image);

// The bytes libwebp holds, at most, beside the RGBA frame while it decodes
// `image`: a whole still WebP file, or one frame's payload as the demuxer
// hands it to the decoder (an optional ALPH chunk, then a VP8 or VP8L
// chunk). Fails with "the WebP data is damaged" when its headers do not
// read, and with "the picture is too large: ..." when its prefix-code tables
// pass kMaxWebpCodeTableBytes.
std::expected<std::size_t, std::string> webp_decoder_bytes(std::span<const std::uint8_t> image);

// The prefix-code tables alone of the lossless stream `header` describes.
std::size_t vp8l_table_bytes(const Vp8lHeader& header);

}  // namespace kelpo
