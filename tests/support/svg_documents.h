// SVG documents for the drawing tests and measurements: an ordinary piece of
// grid artwork, and documents built to cost the drawing library minutes or
// gigabytes while passing every check made before drawing (svg.h): a stroke
// reversed on itself thousands of times, fill pieces crossing thousands of
// others, huge miter joins and square caps, thousands of tiny curves under a
// wide stroke. The tests, bench/ and tools/picture_costs.cpp draw them to show
// that each drawing ends at its bounds.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelpo::testing {

inline std::string repeat_text(std::string_view text, int times) {
  std::string out;
  out.reserve(text.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) out.append(text);
  return out;
}

// One path that walks a pixel forward and back `reversals` times (each "h1h-1"
// is two reversals of direction) under a
// stroke millions of pixels wide with round joins: every reversal is a
// join covering the frame.
inline std::string stroke_reversals_svg(int reversals, int width, int height) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
         std::to_string(height) + "\"><path d=\"M" + std::to_string(width / 2) + " " + std::to_string(height / 2) +
         repeat_text("h1h-1", reversals) +
         "\" fill=\"none\" stroke=\"#000\" stroke-width=\"5.6e6\" stroke-linejoin=\"round\"/></svg>";
}

// Fill only: 5,000 full-height vertical pieces, then 750 near-horizontal
// pieces sweeping across all of them.
inline std::string crossing_fill_svg() {
  std::string d = "M0 0" + repeat_text("V450h.03V0h.03", 5000);
  for (int i = 0; i < 750; ++i) d += (i % 2 == 0 ? "L0 " : "L300 ") + std::to_string(i * 0.6);
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"450\"><path d=\"" + d +
         "\" fill=\"#123\"/></svg>";
}

// A zigzag of sharp turns under a wide stroke whose miter limit lets every
// join reach far beyond the frame.
inline std::string miter_stroke_svg() {
  std::string d = "M0 225";
  for (int i = 0; i < 2000; ++i) d += (i % 2 == 0 ? "l300 .01" : "l-300 .01");
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"450\"><path d=\"" + d +
         "\" fill=\"none\" stroke=\"#000\" stroke-width=\"5.6e6\" stroke-linejoin=\"miter\""
         " stroke-miterlimit=\"1e9\"/></svg>";
}

// Thousands of empty sub-paths, each capped with a square as wide as the
// stroke.
inline std::string square_caps_svg() {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"450\"><path d=\"" +
         repeat_text("M150 225h.001", 5000) +
         "\" fill=\"none\" stroke=\"#000\" stroke-width=\"5.6e6\" stroke-linecap=\"square\"/></svg>";
}

// Thousands of tiny curves under a stroke wider than the frame, with round
// joins between the pieces each curve is flattened into.
inline std::string tiny_curves_svg() {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"450\"><path d=\"M150 225" +
         repeat_text("c.5 1 1 -1 1.5 0c-.5 1 -1 -1 -1.5 0", 1000) +
         "\" fill=\"none\" stroke=\"#000\" stroke-width=\"5.6e6\" stroke-linejoin=\"round\"/></svg>";
}

// Ordinary grid artwork as a drawing: a 600x900 document of a background
// gradient, a few shapes and curves.
inline std::string ordinary_svg() {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"600\" height=\"900\" viewBox=\"0 0 600 900\">"
         "<defs><linearGradient id=\"sky\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
         "<stop offset=\"0\" stop-color=\"#0d2b45\"/><stop offset=\"1\" stop-color=\"#203c56\"/></linearGradient></defs>"
         "<rect width=\"600\" height=\"900\" fill=\"url(#sky)\"/>"
         "<circle cx=\"300\" cy=\"330\" r=\"160\" fill=\"#ffaa5e\" stroke=\"#ffd4a3\" stroke-width=\"12\"/>"
         "<path d=\"M0 700 C150 600 450 800 600 700 L600 900 L0 900 Z\" fill=\"#5eaa78\"/>"
         "<path d=\"M60 820 Q300 740 540 820\" fill=\"none\" stroke=\"#96d6a0\" stroke-width=\"18\""
         " stroke-linecap=\"round\"/>"
         "<rect x=\"80\" y=\"560\" width=\"440\" height=\"60\" rx=\"14\" fill=\"#0a1e3c\" opacity=\"0.8\"/></svg>";
}

struct HostileSvg {
  std::string name;
  std::string document;
  int width;  // the width it is drawn at, as the Images page draws
};

// Every case, each with the width the Images page would draw it at.
inline std::vector<HostileSvg> hostile_svgs() {
  return {
      {"stroke-reversals-1250", stroke_reversals_svg(1250, 300, 450), 300},
      {"stroke-reversals-20000", stroke_reversals_svg(10000, 100, 150), 100},
      {"crossing-fill", crossing_fill_svg(), 300},
      {"miter-stroke", miter_stroke_svg(), 300},
      {"square-caps", square_caps_svg(), 300},
      {"tiny-curves", tiny_curves_svg(), 300},
  };
}

}  // namespace kelpo::testing
