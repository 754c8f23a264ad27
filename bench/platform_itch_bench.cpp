// Picking install records out of an itch log of growing size. The log repeats
// the same rows many times (every write appends a page copy), so the run over
// N copies of 50 installs must grow linearly in N, repeats removal included.
#include <benchmark/benchmark.h>

#include <string>

#include "platforms/itch/itch_database.h"

namespace kelpo {
namespace {

std::string log_bytes(int copies) {
  std::string page;
  for (int i = 0; i < 50; ++i) {
    page += std::string(300, '\0') + "{\"basePath\":\"C:\\\\Games\\\\Game " + std::to_string(i) +
            "\",\"totalSize\":123456,\"candidates\":[{\"path\":\"bin/game.exe\",\"depth\":1,"
            "\"flavor\":\"windows\",\"arch\":\"amd64\",\"size\":4096}]}";
  }
  std::string bytes;
  for (int i = 0; i < copies; ++i) bytes += page;
  return bytes;
}

void BM_ItchLog(benchmark::State& state) {
  const std::string bytes = log_bytes(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto installs = distinct_itch_installs(parse_itch_database(bytes));
    benchmark::DoNotOptimize(installs);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ItchLog)->RangeMultiplier(4)->Range(1, 256);

}  // namespace
}  // namespace kelpo
