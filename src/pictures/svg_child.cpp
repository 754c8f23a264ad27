/*
 * Runs each SVG drawing in a child process and turns how that child ended into a picture or a
 * short reason. draw() hands os::run_bounded the role argument and width as arguments, the
 * document as input, and walls built from the bounds plus an output ceiling from
 * max_svg_reply_bytes. Only a child that exited with success has its output parsed by
 * read_svg_reply. decode_picture_for_width sends SVG bytes through check_svg_drawing and then the
 * drawer, and every other format to the in-process decoder.
 */
#include "pictures/svg_child.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/text.h"
#include "os/process.h"
#include "os/this_program.h"
#include "pictures/svg_drawing_role.h"
#include "pictures/svg.h"
#include "pictures/svg_reply.h"

namespace kelpo {

SvgDrawer::SvgDrawer(std::filesystem::path program, SvgDrawingBounds bounds)
    : program_(std::move(program)), bounds_(bounds) {}

std::expected<SvgDrawer, std::string> SvgDrawer::this_program(SvgDrawingBounds bounds) {
  auto path = os::this_program_path();
  if (!path) return std::unexpected(fmt::format("Could not find this program: {}", os_error_text(path.error())));
  return SvgDrawer(std::move(*path), bounds);
}

std::expected<DecodedPicture, std::string> SvgDrawer::draw(std::span<const std::uint8_t> bytes, int width,
                                                           const os::CancelSignal* cancel) const {
  // A negative width becomes 0, the drawing's own size, so the argument the child gets and the
  // width read_svg_reply checks against agree; for example -5 is sent as "0".
  width = std::max(width, 0);
  os::ProcessBounds walls;
  walls.deadline = bounds_.deadline;
  walls.memory_bytes = bounds_.memory_bytes;
  // The output ceiling is the largest reply the picture limits allow at this width, so a child
  // that writes more is ended as OutputTooLong instead of growing the parent's buffer.
  walls.output_bytes = max_svg_reply_bytes(width);
  walls.cancel = cancel;
  auto run = os::run_bounded(program_, {std::string(kSvgDrawingRoleArgument), std::to_string(width)}, bytes, walls);
  if (!run) return std::unexpected(fmt::format("the SVG could not be drawn: {}", os_error_text(run.error())));
  switch (run->end) {
    case os::BoundedEnd::TimedOut:
      return std::unexpected(std::string("the SVG took too long to draw"));
    case os::BoundedEnd::Cancelled:
      return std::unexpected(std::string("the SVG drawing was stopped"));
    case os::BoundedEnd::MemoryCeiling:
      return std::unexpected(std::string("the SVG took too much memory to draw"));
    case os::BoundedEnd::OutputTooLong:
      return std::unexpected(std::string("the SVG drawing sent a bad reply"));
    case os::BoundedEnd::Exited:
      break;
  }
  // A child that exited without success, a crash included, fails here even if its output held a
  // well-formed reply.
  if (!run->status.success()) return std::unexpected(fmt::format("the SVG could not be drawn ({})", run->status.text()));
  return read_svg_reply(run->standard_output, width);
}

// The window's entry point lives beside the drawer it hands SVGs to, so a
// program that decodes only in process (the fuzz targets) links no child.
std::expected<DecodedPicture, std::string> decode_picture_for_width(std::span<const std::uint8_t> bytes,
                                                                    int max_width, PictureBudget& budget,
                                                                    const SvgDrawer& svg,
                                                                    const os::CancelSignal* cancel) {
  if (sniff_picture_format(bytes) == PictureFormat::Svg) {
    // Clamped as draw() clamps it, so the check and the child see one width.
    const int width = std::max(max_width, 0);
    // The checks refuse what they can see before any child is started.
    if (auto checked = check_svg_drawing(bytes, width); !checked) return std::unexpected(std::move(checked.error()));
    return svg.draw(bytes, width, cancel);
  }
  // Every format but SVG is decoded in this process, under the caller's budget and cancel signal.
  return decode_picture_for_width_in_process(bytes, max_width, budget, cancel);
}

std::expected<DecodedPicture, std::string> decode_picture_for_width(std::span<const std::uint8_t> bytes,
                                                                    int max_width, const SvgDrawer& svg,
                                                                    const os::CancelSignal* cancel) {
  // A default-constructed budget that lasts only this call.
  PictureBudget budget;
  return decode_picture_for_width(bytes, max_width, budget, svg, cancel);
}

}  // namespace kelpo
