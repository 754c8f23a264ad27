// The standalone import scan over a generated library of 20,000 folders and
// 5,000 executables: 2,500 game folders, each with seven subfolders laid out
// like an Unreal build, one matching executable at its top and one unmatched
// shipping executable two folders down. The tree is made once; every
// iteration walks it whole, matches, keys by resolved paths and sorts.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/text.h"
#include "platforms/standalone/scanner.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;

constexpr int kGames = 2500;

class Library {
 public:
  Library() {
    root_ = fs::temp_directory_path() / fmt::format("kelpo-standalone-bench-{}", std::random_device{}());
    for (int i = 0; i < kGames; ++i) {
      const fs::path game = root_ / fmt::format("Game {:04}", i);
      for (const char* folder : {"Binaries/Win64", "Content/Paks", "Content/Movies", "Engine/Config"}) {
        fs::create_directories(game / folder);
      }
      touch(game / fmt::format("Game{:04}.exe", i));
      touch(game / "Binaries" / "Win64" / fmt::format("Game{:04}-Win64-Shipping.exe", i));
    }
  }
  ~Library() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  std::string root_text() const { return path_text(root_); }

 private:
  static void touch(const fs::path& path) { std::ofstream(path) << "MZ"; }
  fs::path root_;
};

const Library& library() {
  static const Library instance;
  return instance;
}

void BM_StandaloneImportScan(benchmark::State& state) {
  const std::vector<std::string> folders = {library().root_text()};
  std::size_t games = 0;
  for (auto _ : state) {
    auto found = scan_standalone_for_import(folders, {});
    if (!found) {
      state.SkipWithError(found.error().plain().c_str());
      return;
    }
    games = found->size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["games"] = static_cast<double>(games);
}
BENCHMARK(BM_StandaloneImportScan)->Unit(benchmark::kMillisecond);

void BM_StandaloneCandidateScan(benchmark::State& state) {
  const std::vector<std::string> folders = {library().root_text()};
  std::size_t candidates = 0;
  for (auto _ : state) {
    auto found = scan_standalone_candidates(folders);
    if (!found) {
      state.SkipWithError(found.error().plain().c_str());
      return;
    }
    candidates = found->size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["candidates"] = static_cast<double>(candidates);
}
BENCHMARK(BM_StandaloneCandidateScan)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelpo
