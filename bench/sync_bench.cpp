// synchronize_shortcuts over Steam folders of growing size: four users, each
// with N existing shortcuts (3/5 hand-made, 2/5 from an earlier import), and
// 2N/5 imported shortcuts. The run must grow linearly: no step may look at the
// whole list once per record. Each iteration writes every user's file, so the
// numbers include serialising and the safe write.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/text.h"
#include "shortcuts_vdf/shortcuts_file.h"
#include "sync/synchronization.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;

ShortcutRecord shortcut(const std::string& name, std::uint32_t last_play_time) {
  ShortcutRecord record = to_shortcut_record(
      make_shortcut("0", name, "\"C:\\Games\\" + name + "\\game.exe\"", "C:\\Games\\" + name, "", "", ""));
  record.last_play_time = last_play_time;
  record.tags = {"Epic"};
  return record;
}

struct Fixture {
  fs::path root;
  Settings settings;
  std::vector<PlatformShortcuts> platforms;
  RenameMap renames;

  Fixture(int users, int existing, int imported) {
    root = fs::temp_directory_path() / ("kelpo-sync-bench-" + std::to_string(std::random_device{}()));
    settings.steam.location = path_text(root / "Steam");
    const int earlier = imported;  // the earlier import left these behind
    PlatformShortcuts epic{"Epic", {}};
    for (int i = 0; i < imported; ++i) epic.shortcuts.push_back(shortcut("Game " + std::to_string(i), 0));
    for (int i = 0; i < imported; i += 20) renames[epic.shortcuts[i].app_id] = "Renamed " + std::to_string(i);
    for (int i = 1; i < imported; i += 50) settings.blacklisted_games.push_back(epic.shortcuts[i].app_id);
    platforms.push_back(std::move(epic));

    for (int u = 0; u < users; ++u) {
      std::vector<ShortcutRecord> records;
      for (int i = 0; i < existing - earlier; ++i) records.push_back(shortcut("Mine " + std::to_string(i), i));
      for (int i = 0; i < earlier; ++i) {
        ShortcutRecord record = shortcut("Game " + std::to_string(i), 1000 + i);
        record.devkit_game_id = "kelpo";
        records.push_back(std::move(record));
      }
      std::vector<ShortcutView> views;
      for (const auto& record : records) views.push_back(as_shortcut_view(record));
      const fs::path config = root / "Steam" / "userdata" / std::to_string(1000 + u) / "config";
      fs::create_directories(config);
      std::FILE* file = std::fopen((config / "shortcuts.vdf").c_str(), "wb");
      const std::string bytes = serialize_shortcuts_file(views);
      std::fwrite(bytes.data(), 1, bytes.size(), file);
      std::fclose(file);
    }
  }
  ~Fixture() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

// The run prints a line per imported shortcut; keep the terminal for the
// benchmark's own report.
class QuietStdout {
 public:
  QuietStdout() : saved_(dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

void BM_SynchronizeShortcuts(benchmark::State& state) {
  const int users = static_cast<int>(state.range(0));
  const int existing = static_cast<int>(state.range(1));
  const int imported = existing * 2 / 5;
  Fixture fixture(users, existing, imported);
  QuietStdout quiet;
  for (auto _ : state) {
    auto result = synchronize_shortcuts(fixture.settings, fixture.platforms, {}, {}, nullptr, fixture.renames);
    if (!result || !result->failed_users.empty()) {
      state.SkipWithError("synchronisation failed");
      break;
    }
    benchmark::DoNotOptimize(result);
  }
  state.SetComplexityN(static_cast<benchmark::IterationCount>(users) * (existing + imported));
  state.SetItemsProcessed(state.iterations() * users * (existing + imported));
}
BENCHMARK(BM_SynchronizeShortcuts)
    ->Args({4, 1250})
    ->Args({4, 2500})
    ->Args({4, 5000})
    ->Args({4, 10000})
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
}  // namespace kelpo
