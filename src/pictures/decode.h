// Turning the bytes of a picture file into RGBA pixels.
//
// The format is told by the bytes, never by the file name: Steam's grid
// folders hold ICO files named .png and JPEG files named .png alike. PNG goes
// through libspng, JPEG through libjpeg-turbo, BMP and GIF (every frame of an
// animation) through stb_image, WebP (still and animated) through libwebp,
// ICO through ico.h, SVG through svg.h: for showing, in a bounded child
// process (svg_child.h).
//
// Every raster decode reserves what it will hold from a PictureBudget before
// it allocates (see budget.h): the owner of many decodes (the picture cache,
// the downloads) passes the one budget they share; the overloads without one
// make a budget of kPictureBudgetBytes for that call alone. The budget counts
// a decode while it runs: the picture it returns belongs to the caller.
//
// Pure functions of their arguments (the budget aside); call them from any
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "pictures/budget.h"
#include "pictures/limits.h"

namespace kelpo {

class SvgDrawer;
namespace os {
class CancelSignal;
}

// One frame: 8-bit RGBA, 4 bytes per pixel, rows from the top.
struct RgbaFrame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  int delay_ms = 0;  // how long an animation shows this frame; 0 for a still
};

// A decoded picture: one frame, or the frames of an animation in order. All
// frames have the same size.
struct DecodedPicture {
  std::vector<RgbaFrame> frames;

  int width() const { return frames.empty() ? 0 : frames.front().width; }
  int height() const { return frames.empty() ? 0 : frames.front().height; }
  bool animated() const { return frames.size() > 1; }
};

enum class PictureFormat { Unknown, Png, Jpeg, Gif, Bmp, Webp, Ico, Svg };

// The format the leading bytes announce.
PictureFormat sniff_picture_format(std::span<const std::uint8_t> bytes);

// Decodes the bytes. Fails with a short reason ("not a picture", "the WebP
// data is damaged", "the picture is too large: ...") when they do not decode
// or when the picture passes the limits of pictures/limits.h; no path
// allocates more than those limits allow for the frames it keeps. An SVG is
// drawn in this process, without a bound on its time: only the drawing role
// and tests call this on SVG documents.
std::expected<DecodedPicture, std::string> decode_picture(std::span<const std::uint8_t> bytes);
std::expected<DecodedPicture, std::string> decode_picture(std::span<const std::uint8_t> bytes, PictureBudget& budget);
// The same with the deadline and signal `watch` holds (the others have a
// deadline of kPictureDeadline and no signal).
std::expected<DecodedPicture, std::string> decode_picture(std::span<const std::uint8_t> bytes, PictureBudget& budget,
                                                          const LoadWatch& watch);

// Checks that the bytes hold a picture, as decode_picture would read them,
// without drawing what need not be drawn: an SVG is read and checked against
// its limits (check_svg), never drawn at its full size; any other picture is
// decoded, PNG and JPEG row by row with no frame kept. Fails as
// decode_picture does.
std::expected<void, std::string> check_picture(std::span<const std::uint8_t> bytes);
// `cancel` (may be null) ends the check early, with kLoadEndedReason
// (load_ended.h); so does the picture's deadline (kPictureDeadline), with
// kTookTooLongReason.
std::expected<void, std::string> check_picture(std::span<const std::uint8_t> bytes, PictureBudget& budget,
                                               const os::CancelSignal* cancel = nullptr);
// The same with the deadline and signal `watch` holds.
std::expected<void, std::string> check_picture(std::span<const std::uint8_t> bytes, PictureBudget& budget,
                                               const LoadWatch& watch);

// Decodes the bytes for showing at most `max_width` pixels wide (0: as they
// are): an SVG is checked (check_svg_drawing) and then drawn at that width
// by `svg`, in a child process that `cancel` (may be null) ends; any other
// picture is decoded and scaled down to it, the full-size frames counted in
// the budget until they are scaled. Fails as decode_picture and
// SvgDrawer::draw do.
std::expected<DecodedPicture, std::string> decode_picture_for_width(std::span<const std::uint8_t> bytes,
                                                                    int max_width, PictureBudget& budget,
                                                                    const SvgDrawer& svg,
                                                                    const os::CancelSignal* cancel = nullptr);
std::expected<DecodedPicture, std::string> decode_picture_for_width(std::span<const std::uint8_t> bytes,
                                                                    int max_width, const SvgDrawer& svg,
                                                                    const os::CancelSignal* cancel = nullptr);

// The same in this process: an SVG is drawn here, without a bound on its
// time or memory. Only for the drawing role, tests and tools, whose
// documents are known.
std::expected<DecodedPicture, std::string> decode_picture_for_width_in_process(
    std::span<const std::uint8_t> bytes, int max_width);
// `cancel` (may be null) ends the decode at its next row, scan or frame,
// with kLoadEndedReason (load_ended.h), and frees what it held; so does the
// picture's deadline (kPictureDeadline, summed over an animation's frames),
// with kTookTooLongReason. An
// animation's frames are scaled as they are decoded, so its full-size
// frames are never held together; one whose frames, scaled, would take more
// than `most_animation_bytes` together keeps its first frame only, decided
// from the frame count its headers announce, so the frames it drops are
// never decoded.
std::expected<DecodedPicture, std::string> decode_picture_for_width_in_process(
    std::span<const std::uint8_t> bytes, int max_width, PictureBudget& budget,
    const os::CancelSignal* cancel = nullptr, std::size_t most_animation_bytes = SIZE_MAX);
// The same with the deadline and signal `watch` holds.
std::expected<DecodedPicture, std::string> decode_picture_for_width_in_process(
    std::span<const std::uint8_t> bytes, int max_width, PictureBudget& budget, const LoadWatch& watch,
    std::size_t most_animation_bytes = SIZE_MAX);

// The frame scaled down (box filter) so it is at most `max_width` pixels
// wide, keeping its proportions; a frame that is narrow enough is returned
// as it is. Never scales up.
RgbaFrame downscale_to_width(const RgbaFrame& frame, int max_width);

// Every frame of the picture scaled down the same way.
DecodedPicture downscale_to_width(DecodedPicture picture, int max_width);

}  // namespace kelpo
