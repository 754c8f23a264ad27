// SvgDrawer: draws SVG documents in a child process with hard bounds. How
// long a drawing takes and how much memory it needs follow from geometry
// that no count of the document's numbers bounds (a stroke reversed
// thousands of times, pieces that cross thousands of others), so each drawing
// runs in a copy of this program in its drawing role (svg_drawing_role.h),
// ended by force at its deadline, at its memory ceiling, or when the caller
// cancels it. A drawing that is ended, crashes or sends a bad reply is a
// picture that cannot be shown, with a short reason.
//
// An SvgDrawer is a value; draw() may be called from any thread, at once from
// several. Each call holds its thread until the child has ended.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "pictures/decode.h"

namespace kelpo {

namespace os {
class CancelSignal;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers reserve terabytes of address space at start, so no address
// space ceiling lets their builds start; those builds look for faults in
// Kelpo's own code and draw only the tests' documents.
inline constexpr std::uint64_t kSvgChildMemoryBytes = 0;
#else
inline constexpr std::uint64_t kSvgChildMemoryBytes = std::uint64_t{256} << 20;
#endif

struct SvgDrawingBounds {
  // From the child's start, its start included.
  std::chrono::milliseconds deadline{2000};
  // The child's whole memory (its program included, see ProcessBounds).
  std::uint64_t memory_bytes = kSvgChildMemoryBytes;
};

class SvgDrawer {
 public:
  // Draws in `program`, which must take the drawing role when started with
  // kSvgDrawingRoleArgument (kelpo, and the tests' programs, do).
  explicit SvgDrawer(std::filesystem::path program, SvgDrawingBounds bounds = {});

  // Draws in a copy of this very program. Fails when the program's own path
  // cannot be found.
  static std::expected<SvgDrawer, std::string> this_program(SvgDrawingBounds bounds = {});

  // The document drawn `width` pixels wide (0: at its own size), as
  // decode_svg(bytes, width) would draw it, in a child. The caller has
  // checked the document first (check_svg_drawing): no child is started for
  // one the checks refuse. Fails with decode_svg's reason when the child
  // refuses the document, "the SVG took too long to draw" past the deadline,
  // "the SVG took too much memory to draw" when it was ended at its memory
  // ceiling (Windows' watch, see ProcessBounds),
  // "the SVG drawing was stopped" when `cancel` is flipped, "the SVG could
  // not be drawn (<how the child ended>)" when it failed or crashed (as it
  // does past its memory ceiling), "the SVG drawing sent a bad reply", or
  // when the child cannot be started.
  std::expected<DecodedPicture, std::string> draw(std::span<const std::uint8_t> bytes, int width,
                                                  const os::CancelSignal* cancel = nullptr) const;

  const std::filesystem::path& program() const { return program_; }
  const SvgDrawingBounds& bounds() const { return bounds_; }

 private:
  std::filesystem::path program_;
  SvgDrawingBounds bounds_;
};

}  // namespace kelpo
