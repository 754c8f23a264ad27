// SVG pictures: a vector drawing has no pixels of its own, so it is drawn at
// the width it is shown at. The drawing goes through SDL2_image's SVG loader
// (nanosvg inside); the document is first read as XML, so a file that is not
// well-formed never reaches that lax parser, and its declared size is known
// before any pixel is drawn.
//
// Pure functions of their arguments; call them from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "pictures/decode.h"

namespace kelpo {

// True when the bytes start like an SVG document: an optional byte-order
// mark, XML declaration, comments and document type, then an <svg> element.
bool looks_like_svg(std::span<const std::uint8_t> bytes);

// The drawing as one RGBA frame `width` pixels wide, its height following the
// drawing's proportions; `width` 0 draws it at its declared size. The size is
// the root's width and height (px, pt, pc, mm, cm, in at 96 per inch), or
// its view box's where those are missing or relative. An SVG whose declared
// width or height exceeds kMaxPictureSide is refused like any other picture
// of that size; no frame is ever drawn taller than kMaxPictureSide. Fails
// with a short reason for a document that is not well-formed XML, has no
// <svg> root, declares no size, or that the loader cannot draw.
std::expected<DecodedPicture, std::string> decode_svg(std::span<const std::uint8_t> bytes, int width);

}  // namespace kelpo
