// A whole window-less import, as `kelpo --no-ui` runs it: settings and
// platform list loaded from config.toml, the Epic Games Launcher scan over
// 2,000 manifests on its own thread, the wait for it, then the import task:
// every user's backup, the synchronisation of four users with 5,000
// shortcuts each (3,000 made by hand, 2,000 from the import before) and the
// icon repair, every file written through the safe write. Each iteration
// starts from the same files; the backups of the one before are removed
// outside the timed part.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/import_run.h"
#include "core/text.h"
#include "shortcuts_vdf/shortcuts_file.h"
#include "sync/synchronization.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Non-ASCII names now and then, as a real library has.
std::string game_name(std::string_view kind, int i) {
  return i % 5 == 0 ? fmt::format("{} Spiel Nummer {} \u00fcber \u65e5\u672c", kind, i)
                     : fmt::format("{} Game {}", kind, i);
}

ShortcutRecord hand_made(int i) {
  const std::string name = game_name("Mine", i);
  ShortcutRecord record = to_shortcut_record(make_shortcut(
      "0", name, "\"D:\\Emulators\\" + name + "\\run.exe\"", "D:\\Emulators\\" + name, "", "", "-fullscreen"));
  record.last_play_time = 1'700'000'000u + static_cast<std::uint32_t>(i);
  record.tags = {"Emulators", "Favorites"};
  return record;
}

// The shortcut an earlier import left for the i-th Epic game.
ShortcutRecord earlier_import(int i) {
  ShortcutRecord record = to_shortcut_record(
      make_shortcut("0", game_name("Epic", i), "\"C:\\Old\\game.exe\"", "C:\\Old", "", "", ""));
  record.devkit_game_id = "kelpo";
  record.tags = {"EGS"};
  return record;
}

struct ImportWorld {
  static constexpr int kUsers = 4;
  const int kHandMade;
  const int kEpicGames;

  fs::path root = fs::temp_directory_path() / fmt::format("kelpo-import-bench-{}", std::random_device{}());
  fs::path config = root / "AppData" / "kelpo";
  fs::path work = root / "work";
  fs::path saved_cwd = fs::current_path();
  std::vector<std::pair<fs::path, std::string>> user_files;

  fs::path manifests;

  ImportWorld(int hand_made_count = 3000, int epic_count = 2000)
      : kHandMade(hand_made_count), kEpicGames(epic_count) {
    const fs::path steam = root / "Steam";
    const fs::path drive = root / "C";
    manifests = drive / "ProgramData" / "Epic" / "EpicGamesLauncher" / "Data" / "Manifests";
    write(drive / "Program Files (x86)" / "Epic Games" / "Launcher" / "Portal" / "Binaries" / "Win64" /
              "EpicGamesLauncher.exe",
          "");
    for (int i = 0; i < kEpicGames; ++i) {
      write(manifests / fmt::format("{:04}.item", i),
            fmt::format(R"({{"FormatVersion": 0, "DisplayName": "{}", "AppName": "Game{}",
  "CatalogNamespace": "ns{}", "CatalogItemId": "item{}", "InstallLocation": "C:\\Games\\Game {}",
  "LaunchExecutable": "Bin/Game.exe", "ManifestLocation": "{}", "bIsManaged": false}})",
                        game_name("Epic", i), i, i, i, i, path_text(manifests)));
    }

    std::vector<ShortcutRecord> records;
    for (int i = 0; i < kHandMade; ++i) records.push_back(hand_made(i));
    for (int i = 0; i < kEpicGames; ++i) records.push_back(earlier_import(i));
    std::vector<ShortcutView> views;
    for (const ShortcutRecord& record : records) views.push_back(as_shortcut_view(record));
    const std::string bytes = serialize_shortcuts_file(views);
    for (int u = 0; u < kUsers; ++u) {
      const fs::path file = steam / "userdata" / std::to_string(1000 + u) / "config" / "shortcuts.vdf";
      write(file, bytes);
      user_files.emplace_back(file, bytes);
    }

    std::string text = fmt::format("config_version = 1\n\n[steamgrid_db]\nenabled = false\n\n[steam]\nlocation = \"{}\"\n",
                                   path_text(steam));
    for (const char* code : {"amazon", "gog", "itch", "origin", "uplay", "gamepass"}) {
      text += fmt::format("\n[{}]\nenabled = false\n", code);
    }
    text += "\n[playnite]\nenabled = false\ninstalled_only = true\nuse_portalbe_version = false\n"
            "portable_launcher_path = \"\"\n";
    text += "\n[standalone]\nenabled = false\nscan_directories = []\nselected_executables = []\n";
    text += "\n[epic_games]\nenabled = true\nsafe_launch = []\n";
    write(config / "config.toml", text);

    fs::create_directories(work);
    fs::current_path(work);
    ::setenv("APPDATA", path_text(root / "AppData").c_str(), 1);
    ::setenv("SYSTEMDRIVE", path_text(drive).c_str(), 1);
    ::unsetenv("KELPO_WINDOWS_REGISTRY");
    ::unsetenv("RUN_MODE");
    ::unsetenv("PROGRAMDATA");
  }

  // Back to the files of before the first import, with no backups.
  void reset() const {
    for (const auto& [file, bytes] : user_files) write(file, bytes);
    std::error_code ignored;
    fs::remove_all(config / "backup", ignored);
  }

  ~ImportWorld() {
    fs::current_path(saved_cwd);
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

// The run prints a line per imported shortcut; keep the terminal for the
// benchmark's own report.
class QuietOutput {
 public:
  QuietOutput() : saved_out_(dup(STDOUT_FILENO)), saved_err_(dup(STDERR_FILENO)) {
    std::fflush(stdout);
    std::fflush(stderr);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    close(null);
  }
  ~QuietOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_out_, STDOUT_FILENO);
    dup2(saved_err_, STDERR_FILENO);
    close(saved_out_);
    close(saved_err_);
  }

 private:
  int saved_out_;
  int saved_err_;
};

// Times one window-less import per iteration, each on the world's files as
// they were laid out.
void time_imports(benchmark::State& state, ImportWorld& world) {
  for (auto _ : state) {
    state.PauseTiming();
    world.reset();
    state.ResumeTiming();
    Status result;
    {
      QuietOutput quiet;
      result = run_without_window();
    }
    if (!result) {
      state.SkipWithError(result.error().plain().c_str());
      break;
    }
  }
}

void BM_WindowLessImport(benchmark::State& state) {
  ImportWorld world;
  std::int64_t bytes_per_run = 0;
  for (const auto& [file, bytes] : world.user_files) bytes_per_run += static_cast<std::int64_t>(bytes.size());
  time_imports(state, world);
  // Items: the shortcuts of every user's file, as read and as written.
  state.SetItemsProcessed(state.iterations() * ImportWorld::kUsers *
                          (world.kHandMade + world.kEpicGames));
  state.SetBytesProcessed(state.iterations() * bytes_per_run);
}
BENCHMARK(BM_WindowLessImport)->Unit(benchmark::kMillisecond)->UseRealTime();

// A very large library: four users with 25,000 shortcuts each (20,000 by
// hand, 5,000 from the import before) and 5,000 Epic manifests.
ImportWorld& large_world() {
  static ImportWorld world(20'000, 5'000);
  return world;
}

void BM_LargeWindowLessImport(benchmark::State& state) {
  ImportWorld& world = large_world();
  time_imports(state, world);
}
BENCHMARK(BM_LargeWindowLessImport)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer of the large import: a node script that does only its file work
// (bench/peers/import_file_work.js), started as a process on the same files.
void BM_LargeImportFileWorkInNode(benchmark::State& state) {
  ImportWorld& world = large_world();
  std::string command = fmt::format("node '{}' '{}' '{}'", KELPO_BENCH_PEERS "/import_file_work.js",
                                    world.config.string(), world.manifests.string());
  for (const auto& [file, bytes] : world.user_files) command += fmt::format(" '{}'", file.string());
  for (auto _ : state) {
    state.PauseTiming();
    world.reset();
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("the node script failed (is node installed?)");
      break;
    }
  }
}
BENCHMARK(BM_LargeImportFileWorkInNode)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kelpo
