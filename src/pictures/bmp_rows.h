// The walk of a BMP's header that comes before stb_image decodes it. stb
// decodes the rows a BMP declares whether or not the file holds them,
// reading zeros past its end: a 70-byte file declaring 16384x4096 pixels
// costs seconds and a 256 MB frame. So where the rows lie is found first,
// and a file that does not hold them is refused.
//
// Pure function; call it from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace kelpo {

// Where the pixel rows of a BMP lie in the file.
struct BmpRows {
  std::size_t begin = 0;      // the first stored row's first byte
  std::size_t row_bytes = 0;  // each row, padded to four bytes
  std::size_t rows = 0;
  std::size_t end() const { return begin + row_bytes * rows; }
};

// The rows of an uncompressed BMP (or one of bit fields, whose rows are the
// same) from where its header says its pixels start. Fails with "the
// picture is cut short" when the file does not hold them all, and with "the
// picture is damaged" when stb would read its rows from elsewhere (pixels
// placed inside the header, or a palette stb counts as empty) and for every
// other kind (RLE, JPEG or PNG inside, a depth without rows of its own).
std::expected<BmpRows, std::string> walk_bmp_rows(std::span<const std::uint8_t> bytes);

}  // namespace kelpo
