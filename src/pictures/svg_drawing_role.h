// The drawing role: Kelpo started by itself (svg_child.h) to draw one SVG in
// a process of its own, so that a document built to take minutes or gigabytes
// costs a child that is ended at its bounds, never the window.
//
// A program that can be asked to draw (kelpo, and the test and benchmark
// programs that draw) checks for the role first thing in main, before any
// lock, settings or window:
//   if (kelpo::is_svg_drawing_role(argc, argv)) return kelpo::run_svg_drawing_role(argc, argv);
#pragma once

#include <string_view>

namespace kelpo {

// The first argument that starts the role; the second is the width to draw
// at (0: the drawing's own size).
inline constexpr std::string_view kSvgDrawingRoleArgument = "--draw-svg";

// True when the arguments ask for the drawing role.
bool is_svg_drawing_role(int argc, const char* const* argv);

// Reads the document from standard input (at most kMaxSvgBytes), draws it
// with decode_svg at the width the arguments name, and writes the frame or
// the refusal to standard output (svg_reply.h). Returns the exit status: 0
// when a reply was written, 1 when the arguments or standard streams failed.
int run_svg_drawing_role(int argc, const char* const* argv);

}  // namespace kelpo
