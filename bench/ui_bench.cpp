// One frame of the Import Games page with 2,000 games across four platforms,
// drawn through ImGui without a window: the CPU cost of the frame update
// (layout and draw lists) that every redraw pays. Rendering on the GPU is not
// included. And the memory the Images page takes to show 500 shortcuts'
// artwork.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <imgui.h>

#include <imgui_internal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../tests/support/picture_fixtures.h"
#include "../tests/support/shortcuts_file_bytes.h"
#include "app/ui_app.h"
#include "ui/picture_cache.h"
#include "ui/frame_update.h"
#include "ui/style.h"
#include "ui/widgets.h"

namespace kelpo {
namespace {

void BM_ImportGamesFrame(benchmark::State& state) {
  const int game_count = static_cast<int>(state.range(0));
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1280, 800);
  io.DeltaTime = 1.f / 60.f;
  ui::apply_kelpo_style();
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  ui::FrameServices services;
  services.pictures = {{nullptr, 96, 96}, {nullptr, 288, 96}, {nullptr, 96, 96}};
  ui::install_services(services);

  UiApp app;
  app.runtime = std::make_unique<Runtime>();
  const char* platforms[] = {"Epic Games", "GOG", "Ubisoft Connect", "EA Desktop"};
  for (int p = 0; p < 4; ++p) {
    std::vector<ShortcutToImport> games;
    for (int i = p; i < game_count; i += 4) {
      games.push_back({to_shortcut_record(make_shortcut("0", fmt::format("Game number {}", i),
                                                        fmt::format("\"C:\\Games\\{}.exe\"", i), "", "", "", ""))});
      if (i % 10 == 0) app.settings.blacklisted_games.push_back(games.back().shortcut.app_id);
      if (i % 25 == 0) app.renames[games.back().shortcut.app_id] = fmt::format("Renamed {}", i);
    }
    auto [sender, receiver] = make_watch_channel<ScanState>(Loaded<ScanResult>{std::move(games)});
    app.platform_scans.push_back(PlatformScan{platforms[p], std::move(receiver)});
  }

  for (auto _ : state) {
    ImGui::NewFrame();
    ui::update(app);
    ImGui::Render();
    benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
  }
  ImGui::DestroyContext();
}
BENCHMARK(BM_ImportGamesFrame)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelpo

namespace kelpo {
namespace {

// The process's peak resident memory since the last reset_peak_memory(), in
// bytes (Linux: VmHWM, reset through /proc/self/clear_refs).
void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }
double peak_memory_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) * 1024;
  }
  return 0;
}

// The Images page listing 500 shortcuts, each with a 600x900 grid picture
// (SteamGridDB's usual grid size) in the user's grid folder: frames are drawn
// until every picture in view has loaded. Reported: the peak resident memory
// of the whole process during the run, and its growth over the start.
void BM_ImagesPageWith500ShortcutsArtwork(benchmark::State& state) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / fmt::format("kelpo-images-bench-{}", ::getpid());
  const std::filesystem::path user = root / "Steam" / "userdata" / "42";
  std::filesystem::create_directories(user / "config" / "grid");
  std::vector<ShortcutRecord> shortcuts;
  const std::string grid = testing::png_bytes(600, 900, testing::two_halves(600, 900, {200, 30, 30}, {30, 30, 200}));
  for (int i = 0; i < 500; ++i) {
    shortcuts.push_back(to_shortcut_record(make_shortcut("0", fmt::format("Game number {:03}", i),
                                                         fmt::format("\"C:\\Games\\{}.exe\"", i), "", "", "", "")));
    std::ofstream(user / "config" / "grid" / fmt::format("{}p.png", shortcuts.back().app_id), std::ios::binary)
        << grid;
  }
  std::ofstream(user / "config" / "shortcuts.vdf", std::ios::binary) << testing::shortcuts_file_bytes(shortcuts);

  for (auto _ : state) {
    state.PauseTiming();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1920, 1080);
    io.DeltaTime = 1.f / 60.f;
    ui::apply_kelpo_style();
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    auto cache = std::make_unique<ui::PictureCache>(nullptr);
    ui::FrameServices services;
    services.pictures = {{nullptr, 96, 96}, {nullptr, 288, 96}, {nullptr, 96, 96}};
    services.picture_cache = cache.get();
    ui::install_services(services);
    UiApp app;
    app.runtime = std::make_unique<Runtime>();
    app.settings.steam.location = (root / "Steam").string();
    app.settings.steamgrid_db.enabled = false;
    app.page = MenuPage::Images;
    const double start = peak_memory_bytes();
    reset_peak_memory();
    state.ResumeTiming();

    // Scrolls through the whole list, a screen at a time, so every
    // shortcut's picture is asked for.
    for (int frame = 0; frame < 20000; ++frame) {
      ImGui::NewFrame();
      ui::update(app);
      ImGui::Render();
      if (app.image_page.user_shortcuts && !cache->loading()) {
        bool at_end = true;
        for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
          if (window->ScrollMax.y > 0 && window->Scroll.y < window->ScrollMax.y) {
            window->Scroll.y = std::min(window->Scroll.y + io.DisplaySize.y, window->ScrollMax.y);
            at_end = false;
          }
        }
        if (at_end && frame > 10) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    state.PauseTiming();
    state.counters["peak_MB"] = peak_memory_bytes() / (1 << 20);
    state.counters["start_MB"] = start / (1 << 20);
    int loaded = 0;
    for (const ShortcutRecord& shortcut : shortcuts) {
      const auto path = user / "config" / "grid" / fmt::format("{}p.png", shortcut.app_id);
      if (cache->decoded_file(path, 100)) ++loaded;
    }
    state.counters["pictures"] = loaded;
    app.runtime.reset();
    cache.reset();
    ImGui::DestroyContext();
    state.ResumeTiming();
  }
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}
BENCHMARK(BM_ImagesPageWith500ShortcutsArtwork)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kelpo
