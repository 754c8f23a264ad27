// Decoding and scaling down grid artwork as the Images page does for each
// picture it shows: a 600 x 900 grid image in each format, shown 100 wide.
#include <benchmark/benchmark.h>

#include <span>

#include "../tests/support/picture_fixtures.h"
#include "pictures/decode.h"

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

BENCHMARK_CAPTURE(decode_and_scale, png, std::string("png"));
BENCHMARK_CAPTURE(decode_and_scale, jpeg, std::string("jpeg"));
BENCHMARK_CAPTURE(decode_and_scale, webp, std::string("webp"));
BENCHMARK_CAPTURE(decode_and_scale, ico, std::string("ico"));

}  // namespace
