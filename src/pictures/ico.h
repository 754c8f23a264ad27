// A reader of Windows icon files (.ico): a directory of images, each either a
// PNG file or a BMP bitmap without its file header (32-bit BGRA, 24-bit BGR,
// or 8-, 4- or 1-bit with a palette, followed by a 1-bit transparency mask).
//
// Pure functions; call them from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "pictures/decode.h"
#include "pictures/still.h"

namespace kelpo {

// True when the bytes start like an icon file (reserved 0, type 1, count > 0).
bool looks_like_ico(std::span<const std::uint8_t> bytes);

// Where one image of the icon lies in the file.
struct IcoImage {
  std::size_t offset = 0;
  std::size_t size = 0;
};

// The walk of the icon's directory: the image decode_ico decodes, the
// largest (by pixel area, then by bit depth) of the entries whose bytes lie
// within the data. Entries may share or overlap their bytes; only the
// picked one is read. Fails with a reason when the bytes are not an icon,
// its directory is cut short or no entry lies within the data.
std::expected<IcoImage, std::string> pick_ico_image(std::span<const std::uint8_t> bytes);

// The largest image of the icon (by pixel area, then by bit depth), as RGBA.
// Every offset and size is checked against the data: a damaged file fails
// with a reason, it never reads outside the bytes. An image is reserved
// from the budget as decode_still_picture does; a PNG image goes through it.
// `watch` ends the decode with kLoadEndedReason (load_ended.h)
// at its next row.
std::expected<RgbaFrame, std::string> decode_ico(std::span<const std::uint8_t> bytes, PictureBudget& budget,
                                                 KeepPixels keep, PictureBudget::Lease& held, int max_width,
                                                 const LoadWatch& watch);

}  // namespace kelpo
