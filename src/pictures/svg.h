// SVG pictures: a vector drawing has no pixels of its own, so it is drawn at
// the width it is shown at. The drawing goes through SDL2_image's SVG loader
// (nanosvg inside); the document is first read as XML, so a file that is not
// well-formed never reaches that lax parser, and its declared size is known
// before any pixel is drawn.
//
// Pure functions of their arguments; call them from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "pictures/decode.h"
#include "pictures/load_ended.h"

namespace kelpo {

// What an SVG document may hold to be read and drawn. Each bounds a cost the
// XML reader or the drawing loader pays without a limit of its own: reading
// (memory for every element and attribute), the loader's style-sheet
// matching (every class attribute against every rule), and its drawing,
// which passes over the whole frame twice per shape (fill and stroke) and
// over each row an outline piece crosses. The drawing work at the width
// asked for (see drawing_work in svg.cpp) is bounded so that the worst
// drawing of shapes covering the frame, or of outline pieces crossing every
// row, takes about a second (bench/pictures_bench.cpp). A grid thumbnail of
// 300x450 pixels leaves room for 500 shapes, one of 100x150 for 4500.
inline constexpr std::size_t kMaxSvgBytes = std::size_t{8} << 20;
inline constexpr int kMaxSvgElements = 10000;
inline constexpr std::size_t kMaxSvgPathNumbers = 100000;
inline constexpr std::size_t kMaxSvgStyleBytes = std::size_t{32} << 10;
inline constexpr double kMaxSvgDrawWork = 1.5e8;

// True when the bytes start like an SVG document: an optional byte-order
// mark, XML declaration, comments and document type, then an <svg> element.
bool looks_like_svg(std::span<const std::uint8_t> bytes);

// True when more bytes could still make the bytes start like an SVG
// document: they are one so far, or they end inside its opening (the
// byte-order mark, declaration, comments or document type, or "<svg").
bool may_start_svg(std::span<const std::uint8_t> bytes);

// Reads the document and checks it against the limits for drawing it at its
// declared size (the frame within the picture limits, the document within
// the SVG limits above), without drawing it: whether a body is a picture.
// The drawing work is left out, as it depends on the width the drawing is
// shown at. Fails as decode_svg does.
// Takes time in proportion to the document's size, whatever it holds.
// `cancel` (may be null) ends the check before the document is read and at
// its next element after, with kLoadEndedReason (load_ended.h); reading the
// XML is not stopped inside, and takes some tens of milliseconds for the
// largest document allowed (bench/svg_check_bench.cpp).
std::expected<void, std::string> check_svg(std::span<const std::uint8_t> bytes,
                                           const os::CancelSignal* cancel = nullptr);
// The same under `watch`: its deadline ends the check too, with
// kTookTooLongReason (the overload above has one of kPictureDeadline).
std::expected<void, std::string> check_svg(std::span<const std::uint8_t> bytes, const LoadWatch& watch);

// Checks everything decode_svg(bytes, width) checks before it draws, without
// drawing: succeeds where decode_svg would draw, else fails with its reason.
// `cancel` ends it as it ends check_svg.
std::expected<void, std::string> check_svg_drawing(std::span<const std::uint8_t> bytes, int width,
                                                   const os::CancelSignal* cancel = nullptr);

// The drawing as one RGBA frame `width` pixels wide, its height following the
// drawing's proportions; `width` 0 draws it at its declared size. The size is
// the root's width and height (px, pt, pc, mm, cm, in at 96 per inch), or
// its view box's where those are missing or relative. An SVG whose declared
// width or height exceeds kMaxPictureSide is refused like any other picture
// of that size; no frame is ever drawn taller than kMaxPictureSide, and a
// frame past the picture limits (pictures/limits.h) is refused before it is
// drawn. Dash patterns are drawn as solid strokes. Fails with a short reason
// for a document that is not well-formed XML, has no <svg> root, declares no
// size, passes the SVG limits above ("the SVG is too complex: ..."), would
// take more drawing work than kMaxSvgDrawWork at that width, or that the
// loader cannot draw. It takes no CancelSignal: the window draws in a child
// (svg_child.h), which is ended by being killed.
std::expected<DecodedPicture, std::string> decode_svg(std::span<const std::uint8_t> bytes, int width);

}  // namespace kelpo
