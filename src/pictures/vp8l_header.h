// What a lossless WebP bitstream (VP8L) announces before its pixels, read
// the way libwebp 1.2.4 reads it: the transforms (their sub-images are
// skipped, never kept), the colour cache and the tile size of the entropy
// image that chooses a group of prefix codes for each tile, and that image
// itself when it is small, to count the groups it names. libwebp
// allocates its prefix-code tables from these, one set per group, before it
// decodes a pixel; webp_cost.h turns them into bytes so a decode can reserve
// them first.
//
// Reading is linear in the bitstream and the sub-images' sizes, and holds
// five prefix codes and an entropy image of at most 65,536 pixels (256 KB)
// at a time. Pure functions; call them from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace kelpo {

struct Vp8lHeader {
  int width = 0;        // as the picture is shown
  int height = 0;
  int coded_width = 0;  // after colour indexing bundles pixels: the width libwebp decodes
  // What the transforms keep while the picture decodes: their sub-images
  // as 4-byte pixels, and a colour map of 256 entries.
  std::size_t transform_bytes = 0;
  int cache_bits = 0;    // 0: no colour cache
  int entropy_bits = 0;  // 0: one group of prefix codes for the whole picture
  // The groups of prefix codes libwebp allocates, counted in the entropy
  // image when it has at most 65,536 tiles; 0 when it has more (it is then
  // not decoded, and only a bound is known).
  std::size_t groups = 0;
};

// Reads a VP8L bitstream: the payload of a "VP8L" chunk, from its signature
// byte. Fails with "the WebP data is damaged" where libwebp would fail to
// read the same header; reading bits past the end of `bitstream` is damage.
std::expected<Vp8lHeader, std::string> read_vp8l_header(std::span<const std::uint8_t> bitstream);

// Reads the lossless stream of an alpha plane of width x height: the data of
// an "ALPH" chunk after its one-byte header, which has no signature or size
// of its own. Fails as read_vp8l_header does.
std::expected<Vp8lHeader, std::string> read_vp8l_alpha_header(std::span<const std::uint8_t> stream, int width,
                                                               int height);

}  // namespace kelpo
