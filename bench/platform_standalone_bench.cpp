// The standalone import scan over a generated library of 20,000 folders and
// 5,000 executables: 2,500 game folders, each with seven subfolders laid out
// like an Unreal build, one matching executable at its top and one unmatched
// shipping executable two folders down. The tree is made once; every
// iteration walks it whole, matches, keys by resolved paths and sorts.
//
// The folder scan is also measured against its peer, `find -name '*.exe'`,
// started as a process over the same warm tree of 10k, 100k and 1M files in
// the same run. Run with --benchmark_enable_random_interleaving=true and
// repetitions so the two take turns on a busy machine.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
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

// A tree of `files` files in leaf folders of ten: one executable and nine
// data files each, a hundred leaves to a middle folder. One leaf in twenty is
// a game folder whose executable bears its name; the others hold a tool.
class FileTree {
 public:
  explicit FileTree(int files) {
    root_ = fs::temp_directory_path() / fmt::format("kelpo-scan-bench-{}-{}", files, std::random_device{}());
    const int leaves = files / 10;
    for (int leaf = 0; leaf < leaves; ++leaf) {
      const bool game = leaf % 20 == 0;
      const fs::path folder = root_ / fmt::format("Set {:05}", leaf / 100) /
                              (game ? fmt::format("Game {:06}", leaf) : fmt::format("data{:06}", leaf));
      fs::create_directories(folder);
      touch(folder / (game ? fmt::format("Game {:06}.exe", leaf) : std::string("tool.exe")));
      for (int i = 0; i < 9; ++i) touch(folder / fmt::format("chunk{}.pak", i));
    }
  }
  ~FileTree() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  const fs::path& root() const { return root_; }

 private:
  static void touch(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
  }
  fs::path root_;
};

const FileTree& file_tree(int files) {
  static std::map<int, std::unique_ptr<FileTree>> trees;
  auto& tree = trees[files];
  if (!tree) tree = std::make_unique<FileTree>(files);
  return *tree;
}

void BM_FolderScan(benchmark::State& state) {
  const FileTree& tree = file_tree(static_cast<int>(state.range(0)));
  const std::vector<std::string> folders = {path_text(tree.root())};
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
BENCHMARK(BM_FolderScan)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: find(1) listing every executable of the same tree, its output
// thrown away, timed from start to exit as a user would see it.
void BM_FindExecutables(benchmark::State& state) {
  const FileTree& tree = file_tree(static_cast<int>(state.range(0)));
  const std::string root = tree.root().string();
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"find", root.c_str(), "-name", "*.exe", nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "find", &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      state.SkipWithError("find could not be started");
      return;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("find failed");
      return;
    }
  }
}
BENCHMARK(BM_FindExecutables)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kelpo
