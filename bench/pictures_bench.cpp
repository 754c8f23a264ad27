// Decoding and scaling down grid artwork as the Images page does for each
// picture it shows: a 600 x 900 grid image in each format, shown 100 wide.
// Decoding an ordinary 600 x 900 PNG and JPEG through today's decoders
// (libspng, libjpeg-turbo) against stb_image, which decoded them before
// (run with --benchmark_enable_random_interleaving=true so the two take
// turns).
// And the SVGs that cost most to draw within the drawing limits (svg.h),
// which should each take about a second, beside what refusing the ones past
// them costs. And what drawing an ordinary SVG costs in the bounded child the
// window draws it in, its start included, against drawing it in process:
// this program takes the drawing role itself, as kelpo does.
#include <benchmark/benchmark.h>

#include <functional>
#include <span>
#include <string>

#include "../tests/support/picture_fixtures.h"
#include "../tests/support/svg_documents.h"
#include "pictures/decode.h"
#include "pictures/svg.h"
#include "pictures/budget.h"
#include "pictures/svg_child.h"
#include "pictures/svg_drawing_role.h"

#include <stb/stb_image.h>

namespace {

using namespace kelpo;

std::string grid_file(const std::string& format) {
  const auto pixels = testing::two_halves(600, 900, {200, 30, 40}, {30, 40, 200});
  if (format == "jpeg") return testing::jpeg_bytes(600, 900, pixels);
  if (format == "webp") return testing::webp_bytes(600, 900, pixels);
  if (format == "ico") return testing::ico_bytes(600, 900, pixels);
  return testing::png_bytes(600, 900, pixels);
}

void decode_and_scale(benchmark::State& state, const std::string& format) {
  const std::string file = grid_file(format);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
  for (auto _ : state) {
    auto picture = decode_picture(bytes);
    benchmark::DoNotOptimize(downscale_to_width(std::move(*picture), 100));
  }
}

// Grid artwork as a server sends it: smooth colour with fine detail (a
// photograph's gradients and grain), so neither format's compression is
// trivial.
std::string ordinary_grid(const std::string& format) {
  std::vector<std::uint8_t> rgba(600 * 900 * 4);
  for (int y = 0; y < 900; ++y) {
    for (int x = 0; x < 600; ++x) {
      std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * 600 + x) * 4;
      const unsigned grain = (static_cast<unsigned>(x) * 2654435761u ^ static_cast<unsigned>(y) * 40503u) >> 28;
      p[0] = static_cast<std::uint8_t>(x * 200 / 600 + grain);
      p[1] = static_cast<std::uint8_t>(y * 200 / 900 + grain);
      p[2] = static_cast<std::uint8_t>((x + y) * 150 / 1500 + 2 * grain);
      p[3] = 255;
    }
  }
  return format == "jpeg" ? testing::jpeg_bytes(600, 900, rgba) : testing::png_bytes(600, 900, rgba);
}

void BM_OrdinaryDecode(benchmark::State& state, const std::string& format, bool stb) {
  const std::string file = ordinary_grid(format);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
  PictureBudget budget;
  for (auto _ : state) {
    if (stb) {
      int width = 0, height = 0, channels = 0;
      stbi_uc* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4);
      if (!pixels) state.SkipWithError("stb_image failed");
      benchmark::DoNotOptimize(pixels);
      stbi_image_free(pixels);
    } else {
      auto picture = decode_picture(bytes, budget);
      if (!picture) state.SkipWithError(picture.error().c_str());
      benchmark::DoNotOptimize(picture);
    }
  }
  state.counters["file_KB"] = static_cast<double>(file.size()) / 1024;
}

BENCHMARK_CAPTURE(BM_OrdinaryDecode, png_stb_image, std::string("png"), true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OrdinaryDecode, png_libspng, std::string("png"), false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OrdinaryDecode, jpeg_stb_image, std::string("jpeg"), true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OrdinaryDecode, jpeg_libjpeg_turbo, std::string("jpeg"), false)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(decode_and_scale, png, std::string("png"));
BENCHMARK_CAPTURE(decode_and_scale, jpeg, std::string("jpeg"));
BENCHMARK_CAPTURE(decode_and_scale, webp, std::string("webp"));
BENCHMARK_CAPTURE(decode_and_scale, ico, std::string("ico"));


std::span<const std::uint8_t> as_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A 600x900 grid drawing of `count` rectangles that each cover it, filled
// and stroked: every shape a full pass over the frame for its fill and one
// for its stroke.
std::string covering_shapes(int count) {
  const std::string size = "width=\"600\" height=\"900\"";
  return "<svg " + size + ">" + repeated("<rect " + size + " fill=\"red\" stroke=\"blue\" stroke-width=\"8\"/>", count) +
         "</svg>";
}

// A 600x900 drawing of one path of `count` straight pieces, each crossing
// every row, all of them starting on the first row.
std::string full_height_pieces(int count) {
  std::string path = "M0 0";
  for (int i = 0; i < count; ++i) path += " L" + std::to_string(i % 600) + (i % 2 ? " 0" : " 900");
  return "<svg width=\"600\" height=\"900\"><path d=\"" + path + "\" fill=\"red\"/></svg>";
}

// The largest count whose drawing `make` builds that is still drawn at
// `width` rather than refused.
int largest_drawn(const std::function<std::string(int)>& make, int width) {
  int drawn = 0, refused = 1;
  while (check_svg_drawing(as_bytes(make(refused)), width)) drawn = refused, refused *= 2;
  while (refused - drawn > 1) {
    const int middle = drawn + (refused - drawn) / 2;
    (check_svg_drawing(as_bytes(make(middle)), width) ? drawn : refused) = middle;
  }
  return drawn;
}

void draw_worst_within_limits(benchmark::State& state, const std::function<std::string(int)>& make) {
  const int width = static_cast<int>(state.range(0));
  const int count = largest_drawn(make, width);
  const std::string svg = make(count);
  for (auto _ : state) {
    auto picture = decode_svg(as_bytes(svg), width);
    if (!picture) state.SkipWithError(picture.error().c_str());
    benchmark::DoNotOptimize(picture);
  }
  state.counters["count"] = count;
}

void BM_SvgMostCoveringShapes(benchmark::State& state) { draw_worst_within_limits(state, covering_shapes); }
void BM_SvgMostFullHeightPieces(benchmark::State& state) { draw_worst_within_limits(state, full_height_pieces); }

// Shown at its own size (0), as a grid thumbnail (300) and as a small one (100).
BENCHMARK(BM_SvgMostCoveringShapes)->Arg(0)->Arg(300)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SvgMostFullHeightPieces)->Arg(0)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a refusal costs, for drawings that took gigabytes, seconds or the
// stack before they were bounded. (Ten thousand covering shapes are
// refused by their element count before they are read; 9990 are read.)
void svg_refused(benchmark::State& state, const std::string& svg, int width) {
  for (auto _ : state) {
    auto picture = decode_svg(as_bytes(svg), width);
    if (picture) state.SkipWithError("drawn");
    benchmark::DoNotOptimize(picture);
  }
}

BENCHMARK_CAPTURE(svg_refused, frame_past_the_budget, std::string("<svg width=\"16384\" height=\"16384\"/>"), 0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(svg_refused, crowded_600_wide, covering_shapes(9990), 600)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(svg_refused, a_million_nested_groups,
                  "<svg width=\"10\" height=\"10\">" + repeated("<g>", 1000000) + repeated("</g>", 1000000) + "</svg>", 0)
    ->Unit(benchmark::kMillisecond);

const std::string kOrdinarySvg = testing::ordinary_svg();

void BM_OrdinarySvgInProcess(benchmark::State& state) {
  for (auto _ : state) {
    auto picture = decode_svg(as_bytes(kOrdinarySvg), 300);
    if (!picture) state.SkipWithError(picture.error().c_str());
    benchmark::DoNotOptimize(picture);
  }
}

void BM_OrdinarySvgInChild(benchmark::State& state) {
  auto drawer = SvgDrawer::this_program();
  if (!drawer) {
    state.SkipWithError(drawer.error().c_str());
    return;
  }
  for (auto _ : state) {
    auto picture = decode_picture_for_width(as_bytes(kOrdinarySvg), 300, *drawer);
    if (!picture) state.SkipWithError(picture.error().c_str());
    benchmark::DoNotOptimize(picture);
  }
}

BENCHMARK(BM_OrdinarySvgInProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OrdinarySvgInChild)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (kelpo::is_svg_drawing_role(argc, argv)) return kelpo::run_svg_drawing_role(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
