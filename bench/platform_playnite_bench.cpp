// Finding the games in a Playnite library file of growing size: one forward
// pass, so the run over N game documents must grow linearly in N.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "platforms/playnite/playnite_database.h"

namespace kelpo {
namespace {

std::string bson_string(std::string_view key, std::string_view text) {
  std::string out = "\x02" + std::string(key) + std::string(1, '\0');
  const auto size = static_cast<std::uint32_t>(text.size() + 1);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((size >> (8 * i)) & 0xFF);
  return out + std::string(text) + std::string(1, '\0');
}

std::string library(int games) {
  std::string bytes;
  for (int i = 0; i < games; ++i) {
    const std::string id = "5b0f" + std::to_string(i);
    bytes += std::string("\x05_id\0\x10\0\0\0\x04", 10) + std::string(16, '\x11') +
             bson_string("Description", std::string(2000, 'd')) +
             bson_string("CoverImage", id + "\\cover.jpg") + std::string("\x08IsInstalled\0\x01", 14) +
             bson_string("InstallSizeGroup", "Medium") + bson_string("Name", "Game " + std::to_string(i)) +
             std::string(1, '\0');
  }
  return bytes;
}

void BM_PlayniteLibrary(benchmark::State& state) {
  const std::string bytes = library(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto games = parse_playnite_database(bytes);
    benchmark::DoNotOptimize(games);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_PlayniteLibrary)->RangeMultiplier(8)->Range(8, 4096);

// N documents that hold only an "_id" (and a cover image), then one whole
// game far behind them: each bare document must be dropped without a search
// running on to that distant game's keys, or the time grows as N squared.
void BM_PlayniteBareDocumentsBeforeAGame(benchmark::State& state) {
  std::string bytes;
  for (int i = 0; i < state.range(0); ++i) {
    bytes += std::string("\x05_id\0\x10\0\0\0\x04", 10) + std::string(16, '\x11') +
             bson_string("CoverImage", "id\\cover.jpg") + std::string(1, '\0');
  }
  bytes += library(1);
  for (auto _ : state) {
    auto games = parse_playnite_database(bytes);
    benchmark::DoNotOptimize(games);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PlayniteBareDocumentsBeforeAGame)->RangeMultiplier(8)->Range(64, 32768)->Complexity();

}  // namespace
}  // namespace kelpo
