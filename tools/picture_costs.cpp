// Measures what drawing an SVG costs through the entry points the window
// uses (check_svg_drawing, then decode_picture_for_width), one document per
// run, and tells the peak memory of this process and of its drawing child
// apart, each by its own count (bench/picture_costs/process_peaks.h). Built from the same source
// against an older tree, where SVGs were drawn in process, it gives the
// "before" figures (bench/svg_costs.sh does both). It takes the drawing role
// itself, as kelpo does.
//
//   kelpo-picture-costs cases <folder>      writes the hostile documents of
//                                           tests/support/svg_documents.h and
//                                           an ordinary one, and lists
//                                           "<file> <width>" a line
//   kelpo-picture-costs draw <file> <width> checks and draws one; prints
//                                           what each took
//   kelpo-picture-costs ordinary <rounds>   draws the ordinary document 300
//                                           wide in process and in the child
//                                           by turns; prints the medians
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "../bench/picture_costs/process_peaks.h"
#include "../tests/support/svg_documents.h"
#include "pictures/decode.h"
#include "pictures/svg.h"

#if __has_include("pictures/svg_child.h")
#define KELPO_SVG_IN_CHILD 1
#include "pictures/svg_child.h"
#include "pictures/svg_drawing_role.h"
#else
#define KELPO_SVG_IN_CHILD 0
#endif

namespace {

using Clock = std::chrono::steady_clock;

std::span<const std::uint8_t> as_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::expected<kelpo::DecodedPicture, std::string> draw_for_width(std::span<const std::uint8_t> bytes, int width) {
#if KELPO_SVG_IN_CHILD
  static const auto drawer = kelpo::SvgDrawer::this_program();
  if (!drawer) return std::unexpected(drawer.error());
  return kelpo::decode_picture_for_width(bytes, width, *drawer);
#else
  return kelpo::decode_picture_for_width(bytes, width);
#endif
}

int write_cases(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  auto cases = kelpo::testing::hostile_svgs();
  cases.push_back({"ordinary", kelpo::testing::ordinary_svg(), 300});
  for (const auto& c : cases) {
    const auto file = folder / (c.name + ".svg");
    std::ofstream(file, std::ios::binary) << c.document;
    fmt::print("{} {}\n", file.string(), c.width);
  }
  return 0;
}

int draw(const std::filesystem::path& file, int width) {
  const kelpo::measure::ProcessPeaks peaks("--draw-svg");
  std::ifstream in(file, std::ios::binary);
  const std::string document((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto bytes = as_bytes(document);
  auto start = Clock::now();
  auto checked = kelpo::check_svg_drawing(bytes, width);
  const double check_ms = ms_since(start);
  start = Clock::now();
  std::string outcome;
  double draw_ms = 0;
  if (checked) {
    auto picture = draw_for_width(bytes, width);
    draw_ms = ms_since(start);
    outcome = picture ? fmt::format("drawn {}x{}", picture->width(), picture->height()) : picture.error();
  } else {
    outcome = "refused by the checks: " + checked.error();
  }
  // -1: unknown (Windows); a child_peak_kb of 0: no child ran.
  const auto figures = peaks.figures();
  fmt::print("check_ms={:.1f} draw_ms={:.1f} self_peak_kb={} child_peak_kb={} outcome={}\n", check_ms, draw_ms,
             figures.own_kb, figures.largest_child_kb, outcome);
  return 0;
}

int ordinary(int rounds) {
  const std::string document = kelpo::testing::ordinary_svg();
  const auto bytes = as_bytes(document);
  std::vector<double> in_process, in_child;
  for (int i = 0; i < rounds; ++i) {
    auto start = Clock::now();
    auto own = kelpo::decode_svg(bytes, 300);
    in_process.push_back(ms_since(start));
    start = Clock::now();
    auto child = draw_for_width(bytes, 300);
    in_child.push_back(ms_since(start));
    if (!own || !child) {
      fmt::print(stderr, "not drawn: {}\n", !own ? own.error() : child.error());
      return 1;
    }
  }
  auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  fmt::print("rounds={} in_process_median_ms={:.2f} in_child_median_ms={:.2f} (child {})\n", rounds,
             median(in_process), median(in_child), KELPO_SVG_IN_CHILD ? "bounded process" : "not built");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
#if KELPO_SVG_IN_CHILD
  if (kelpo::is_svg_drawing_role(argc, argv)) {
    const int status = kelpo::run_svg_drawing_role(argc, argv);
    kelpo::measure::report_own_peak();
    return status;
  }
#endif
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.size() == 2 && arguments[0] == "cases") return write_cases(arguments[1]);
  if (arguments.size() == 3 && arguments[0] == "draw") return draw(arguments[1], std::stoi(arguments[2]));
  if (arguments.size() == 2 && arguments[0] == "ordinary") return ordinary(std::stoi(arguments[1]));
  fmt::print(stderr, "usage: kelpo-picture-costs cases <folder> | draw <file> <width> | ordinary <rounds>\n");
  return 2;
}
