/*
 * Runs the child's side of an SVG drawing: the first argument picks the role, the second names the
 * width, the document comes from standard input and one reply goes to standard output. A bad
 * argument count or width, or a failed read or write, exits with 1; a document decode_svg refuses
 * is still answered with a refusal reply and exit 0.
 */
#include "pictures/svg_drawing_role.h"

#include <charconv>
#include <cstring>
#include <string>

#include "os/this_program.h"
#include "pictures/limits.h"
#include "pictures/svg.h"
#include "pictures/svg_reply.h"

namespace kelpo {

bool is_svg_drawing_role(int argc, const char* const* argv) {
  return argc >= 2 && argv[1] != nullptr && std::string_view(argv[1]) == kSvgDrawingRoleArgument;
}

int run_svg_drawing_role(int argc, const char* const* argv) {
  if (argc != 3) return 1;
  const std::string_view width_text = argv[2];
  int width = -1;
  // The whole argument must be a decimal from 0 to kMaxPictureSide; "12x" fails the end check,
  // "-1" the range check, and both exit with 1 before any input is read.
  auto [end, error] = std::from_chars(width_text.data(), width_text.data() + width_text.size(), width);
  if (error != std::errc() || end != width_text.data() + width_text.size() || width < 0 ||
      width > kMaxPictureSide) {
    return 1;
  }
  auto document = os::read_standard_input(kMaxSvgBytes);
  if (!document) return 1;
  std::string reply;
  // A document longer than kMaxSvgBytes gets a refusal reply rather than being drawn.
  if (document->size() > kMaxSvgBytes) {
    reply = svg_refusal_reply("the SVG is too large");
  } else {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(document->data()),
                                              document->size());
    auto picture = decode_svg(bytes, width);
    // Only the first frame is sent; decode_svg's reason is passed on, and svg_refusal_reply cuts
    // it or replaces it when it is not printable.
    reply = picture ? svg_frame_reply(picture->frames.front()) : svg_refusal_reply(picture.error());
  }
  auto written = os::write_standard_output(
      std::span(reinterpret_cast<const std::uint8_t*>(reply.data()), reply.size()));
  return written ? 0 : 1;
}

}  // namespace kelpo
