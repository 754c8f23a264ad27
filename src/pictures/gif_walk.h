// The walk of a GIF's blocks that comes before stb_image decodes any frame:
// where each image lies, found from the lengths the blocks state, without
// decoding any. decode_gif reserves a frame for each image found and hands
// stb one image's bytes a call, so stb never reads an image the walk did
// not count.
//
// Pure function; call it from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace kelpo {

// One image as stb reads it in one call: from the end of the image before
// (the file's start for the first: the header and the global colour table)
// through the image's extensions, its descriptor and colour table, to the
// end of its data.
struct GifImage {
  std::size_t begin = 0;
  std::size_t data = 0;  // the image data's first byte (its LZW code size)
  std::size_t end = 0;
};

// The images of the GIF, up to `most` of them (the walk ends there: a
// caller refuses a file of more). The walk stops at the trailer, at a block
// it does not know, or where the data ends; an image cut short by the end
// of the data ends there. Bytes shorter than the 13 of the header give no
// image. Fails with "the GIF data is damaged" at a graphic control block
// whose size is not its 4 bytes: stb skips such a block by its size alone
// and reads what follows as the next block, where the walk reads on
// through sub-blocks, so the two would find different images.
std::expected<std::vector<GifImage>, std::string> walk_gif(std::span<const std::uint8_t> bytes, std::size_t most);

}  // namespace kelpo
