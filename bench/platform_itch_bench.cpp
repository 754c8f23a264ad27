// Picking install records out of an itch log of growing size. The log repeats
// the same rows many times (every write appends a page copy), so the run over
// N copies of 50 installs must grow linearly in N, repeats removal included.
//
// The whole scan over a library of N distinct installs, as the running app
// leaves it: butler.db with every row once and its write-ahead log with three
// copies of each. The install folders do not exist, so what is measured is
// reading, picking out and de-duplicating the records, plus one failed
// receipt open per install. Doubling N must no more than double the time.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/text.h"
#include "platforms/itch/itch_database.h"
#include "platforms/itch/itch_scan.h"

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

std::string install_rows(int installs) {
  std::string rows;
  for (int i = 0; i < installs; ++i) {
    rows += fmt::format(
        "{}{{\"basePath\":\"C:\\\\Games\\\\itch\\\\game-{}\",\"totalSize\":123456,"
        "\"candidates\":[{{\"path\":\"bin/game{}.exe\",\"depth\":1,\"flavor\":\"windows\","
        "\"arch\":\"amd64\",\"size\":4096}}]}}",
        std::string(200, '\0'), i, i);
  }
  return rows;
}

void BM_ItchScan(benchmark::State& state) {
  const int installs = static_cast<int>(state.range(0));
  namespace fs = std::filesystem;
  const fs::path folder =
      fs::temp_directory_path() / fmt::format("kelpo-itch-bench-{}", std::random_device{}());
  fs::create_directories(folder / "db");
  const std::string rows = install_rows(installs);
  std::ofstream(folder / "db" / "butler.db", std::ios::binary) << rows;
  std::ofstream(folder / "db" / "butler.db-wal", std::ios::binary) << rows << rows << rows;
  ItchSettings settings;
  settings.location = path_text(folder);
  std::size_t games = 0;
  for (auto _ : state) {
    auto found = scan_itch_games(settings);
    if (!found) {
      state.SkipWithError(found.error().plain().c_str());
      break;
    }
    games = found->size();
    benchmark::DoNotOptimize(found);
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  state.counters["installs"] = installs;
  state.counters["games"] = static_cast<double>(games);
  state.counters["per_install"] = benchmark::Counter(
      static_cast<double>(installs), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ItchScan)->Arg(2'500)->Arg(5'000)->Arg(10'000)->Arg(20'000)->Arg(40'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelpo
