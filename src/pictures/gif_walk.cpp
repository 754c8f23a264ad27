/*
 * Finds where each GIF image lies by stepping over the blocks on the lengths they state: the
 * colour tables, the extensions and the data sub-blocks. Each image runs from the end of the one
 * before to the end of its data sub-blocks.
 */
#include "pictures/gif_walk.h"

#include <algorithm>

namespace kelpo {

std::expected<std::vector<GifImage>, std::string> walk_gif(std::span<const std::uint8_t> bytes, std::size_t most) {
  std::vector<GifImage> images;
  if (bytes.size() < 13) return images;
  std::size_t at = 13;
  const auto skip_colour_table = [&](std::uint8_t flags) {
    // Bit 7 of the flags marks a table, and bits 0–2 give its size: with 7 there, 3 << 8 = 768
    // bytes.
    if (flags & 0x80) at += std::size_t{3} << ((flags & 7) + 1);
  };
  const auto skip_sub_blocks = [&] {
    while (at < bytes.size()) {
      const std::uint8_t length = bytes[at++];
      if (length == 0) return;
      at += length;
    }
  };
  skip_colour_table(bytes[10]);
  std::size_t begin = 0;
  while (at < bytes.size() && images.size() < most) {
    const std::uint8_t tag = bytes[at++];
    if (tag == 0x21) {
      // A graphic control extension whose first sub-block length is not 4 is refused.
      if (bytes.size() - at >= 2 && bytes[at] == 0xF9 && bytes[at + 1] != 4) {
        return std::unexpected(std::string("the GIF data is damaged"));
      }
      ++at;  // the extension's label
      skip_sub_blocks();
    } else if (tag == 0x2C) {
      GifImage image;
      image.begin = begin;
      // The descriptor's 9 bytes and the code size byte do not fit, so the cut image ends at the
      // data's end.
      if (bytes.size() - at < 10) {
        image.data = image.end = bytes.size();
        images.push_back(image);
        break;
      }
      at += 8;  // position and size
      skip_colour_table(bytes[at++]);
      image.data = std::min(at, bytes.size());
      ++at;  // LZW minimum code size
      skip_sub_blocks();
      // Sub-block lengths may point past the data, so the end is clamped; the next image begins
      // here.
      image.end = begin = std::min(at, bytes.size());
      images.push_back(image);
    } else {
      break;
    }
  }
  return images;
}

}  // namespace kelpo
