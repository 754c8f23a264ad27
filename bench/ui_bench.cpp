// One frame of the Import Games page with 2,000 games across four platforms,
// drawn through ImGui without a window: the CPU cost of the frame update
// (layout and draw lists) that every redraw pays. Rendering on the GPU is not
// included.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <imgui.h>

#include "app/ui_app.h"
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

// Building the window's font atlas from nothing, as at start: rasterising the
// fonts and packing the texture the renderer uploads.
void BM_FontAtlasBuild(benchmark::State& state) {
  ImGui::CreateContext();
  for (auto _ : state) {
    ImGui::GetIO().Fonts->Clear();
    ui::apply_kelpo_style();
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    benchmark::DoNotOptimize(pixels);
    state.counters["texture_px"] = static_cast<double>(width) * height;
  }
  ImGui::DestroyContext();
}
BENCHMARK(BM_FontAtlasBuild)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelpo
