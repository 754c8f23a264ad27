// The window's CPU costs, drawn through ImGui without a window:
// - one frame of the Import Games page with 2,000 games across four
//   platforms (layout and draw lists, the texts told to the fonts), which
//   every redraw pays; rendering on the GPU is not included;
// - building the font atlas: at start (the embedded font's usual characters)
//   and again when names bring characters from other scripts, with the
//   system's fonts merged in, as the window does between two frames;
// - the memory the Images page takes to show 500 shortcuts' artwork;
// - the picture cache filling a listing of fifty ordinary candidates.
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
#include "ui/fonts.h"
#include "ui/picture_cache.h"
#include "ui/frame_update.h"
#include "ui/style.h"
#include "ui/widgets.h"

namespace kelpo {
namespace {

// Names as a library in many languages has them: one in five is not in Latin
// script when `scripts` is set.
std::string game_name(int i, bool scripts) {
  static const char* const kOthers[] = {"大神 絶景版 {}", "Ведьмак {}", "스타크래프트 {}", "Η Οδύσσεια {}",
                                        "ドラゴンクエスト {}"};
  if (scripts && i % 5 == 0) return fmt::format(fmt::runtime(kOthers[(i / 5) % 5]), i);
  return fmt::format("Game number {}", i);
}

void import_games_frames(benchmark::State& state, bool scripts) {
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
  ui::WindowFonts fonts;
  ui::FrameServices services;
  services.pictures = {{nullptr, 96, 96}, {nullptr, 288, 96}, {nullptr, 96, 96}};
  services.fonts = &fonts;
  ui::install_services(services);

  UiApp app;
  app.runtime = std::make_unique<Runtime>();
  const char* platforms[] = {"Epic Games", "GOG", "Ubisoft Connect", "EA Desktop"};
  for (int p = 0; p < 4; ++p) {
    std::vector<ShortcutToImport> games;
    for (int i = p; i < game_count; i += 4) {
      games.push_back({to_shortcut_record(make_shortcut("0", game_name(i, scripts),
                                                        fmt::format("\"C:\\Games\\{}.exe\"", i), "", "", "", ""))});
      if (i % 10 == 0) app.settings.blacklisted_games.push_back(games.back().shortcut.app_id);
      if (i % 25 == 0) app.renames[games.back().shortcut.app_id] = fmt::format("Renamed {}", i);
    }
    auto [sender, receiver] = make_watch_channel<ScanState>(Loaded<ScanResult>{std::move(games)});
    app.platform_scans.push_back(PlatformScan{platforms[p], std::move(receiver)});
  }

  const auto frame = [&] {
    if (fonts.wants_build()) fonts.build(*io.Fonts);
    ImGui::NewFrame();
    ui::update(app);
    ImGui::Render();
  };
  frame();  // the characters of the rows in view are baked before timing
  frame();
  for (auto _ : state) {
    frame();
    benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
  }
  state.counters["atlas_builds"] = fonts.builds();
  ImGui::DestroyContext();
}

void BM_ImportGamesFrame(benchmark::State& state) { import_games_frames(state, false); }
BENCHMARK(BM_ImportGamesFrame)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_ImportGamesFrameManyScripts(benchmark::State& state) { import_games_frames(state, true); }
BENCHMARK(BM_ImportGamesFrameManyScripts)->Arg(2000)->Unit(benchmark::kMicrosecond);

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

// The atlas built again with the characters of 2,000 names, one in five in
// Japanese, Korean, Cyrillic or Greek (the system's fonts already read): what
// a frame waits when a name brings a new character.
void BM_FontAtlasRebuildForNames(benchmark::State& state) {
  ImGui::CreateContext();
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  ui::WindowFonts fonts;
  for (int i = 0; i < 2000; ++i) fonts.note(game_name(i, true));
  fonts.build(atlas);
  for (auto _ : state) {
    fonts.build(atlas);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    benchmark::DoNotOptimize(pixels);
    state.counters["texture_px"] = static_cast<double>(width) * height;
  }
  state.counters["characters"] = static_cast<double>(fonts.requested().size());
  ImGui::DestroyContext();
}
BENCHMARK(BM_FontAtlasRebuildForNames)->Unit(benchmark::kMillisecond);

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

// Stands in for the GPU: a texture is a number, its bytes are counted.
class CountingUploader : public ui::TextureUploader {
 public:
  ImTextureID upload(const RgbaFrame& frame) override {
    bytes += frame.pixels.size();
    return reinterpret_cast<ImTextureID>(++made);
  }
  void release(ImTextureID) override {}
  std::intptr_t made = 0;
  std::size_t bytes = 0;
};

// The Images page's listing of fifty ordinary candidates: 600x900 grids
// (half PNG, half JPEG, as SteamGridDB serves them), shown 225 wide like the
// candidate thumbnails, frames asked for every millisecond (the page asks
// for every candidate each frame) until all are ready, with textures made
// by a stand-in uploader. Files stand in for the server, so the time is the
// cache's and the decoders', not the network's.
void BM_PictureCacheFillsFiftyCandidates(benchmark::State& state) {
  constexpr int kCandidates = 50;
  constexpr int kThumbnailWidth = 225;
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / fmt::format("kelpo-cache-bench-{}", ::getpid());
  std::filesystem::create_directories(root);
  std::vector<std::filesystem::path> files;
  for (int i = 0; i < kCandidates; ++i) {
    const auto pixels = testing::two_halves(600, 900, {static_cast<std::uint8_t>(i * 5), 30, 30},
                                            {30, static_cast<std::uint8_t>(250 - i * 5), 200});
    const bool png = i % 2 == 0;
    files.push_back(root / fmt::format("candidate{}.{}", i, png ? "png" : "jpg"));
    std::ofstream(files.back(), std::ios::binary)
        << (png ? testing::png_bytes(600, 900, pixels) : testing::jpeg_bytes(600, 900, pixels));
  }
  int frames = 0;
  for (auto _ : state) {
    CountingUploader uploader;
    ui::PictureCache cache(&uploader);
    for (frames = 1;; ++frames) {
      int ready = 0;
      for (const auto& file : files) ready += cache.get_file(file, kThumbnailWidth).state != ui::PictureState::Loading;
      cache.end_frame();
      if (ready == kCandidates) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    state.counters["texture_MB"] = static_cast<double>(uploader.bytes) / (1 << 20);
  }
  state.counters["frames"] = frames;
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}
BENCHMARK(BM_PictureCacheFillsFiftyCandidates)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kelpo
