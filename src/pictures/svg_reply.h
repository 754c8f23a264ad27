// The reply a drawing child sends back over its standard output: one frame,
// or the reason the document was refused. The parent reads it as bytes from
// a process that drew a document from outside, so nothing in it is trusted
// before its header and sizes are checked.
//
// Layout (little-endian): "KSVG", a 32-bit kind (1: frame, 2: refusal), then
// for a frame its width and height and width x height x 4 bytes of RGBA, rows
// from the top; for a refusal the reason's length, 0, and the reason (UTF-8).
//
// Pure functions; call them from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "pictures/decode.h"

namespace kelpo {

inline constexpr std::size_t kSvgReplyHeaderBytes = 16;
// A refusal's reason is one of decode_svg's short sentences.
inline constexpr std::size_t kMaxSvgRefusalBytes = 256;

std::string svg_frame_reply(const RgbaFrame& frame);
std::string svg_refusal_reply(std::string_view reason);

// The most bytes a reply for a drawing `width` pixels wide (0: at its own
// size) may hold: the largest frame the picture limits allow at that width.
std::size_t max_svg_reply_bytes(int width);

// The frame or refusal in `reply`, for a drawing asked for at `width` (0: its
// own size). A frame must be at most `width` wide when one was asked for
// (one more for the drawing library's rounding; narrower when the height
// reached its limit), within the picture limits, and exactly as long as its header says; a
// refusal's reason must be short, well-formed UTF-8 without control
// characters. Fails with the refusal's reason, or with "the SVG drawing sent
// a bad reply" for anything else.
std::expected<DecodedPicture, std::string> read_svg_reply(std::string_view reply, int width);

}  // namespace kelpo
