// Parsing and serialising a generated shortcuts.vdf of 10,000 shortcuts (and
// of 1,000, to show that the costs grow in proportion), in bytes per second.
//
// Memory per byte of the file: held_per_byte is what the result holds (views,
// tag lists, spare capacity of the result vector), peak_per_byte the most the
// parse held at once (the result vector while it grows). Both stay near 1
// from 1,000 to 10,000 shortcuts, moving only with where the vector's
// doubling falls, and no text is copied: the views borrow the file's bytes.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "shortcuts_vdf/shortcuts_file.h"

namespace {

// Single-threaded benchmark: plain counters suffice.
std::size_t g_live = 0;
std::size_t g_peak = 0;

}  // namespace

// Replaced so the benchmark can measure the parse's memory. GCC cannot see
// that these free() calls pair with the malloc() below.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  g_live += malloc_usable_size(p);
  g_peak = std::max(g_peak, g_live);
  return p;
}
void operator delete(void* p) noexcept {
  if (p != nullptr) g_live -= malloc_usable_size(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {
using namespace kelpo;

// A file like a real user's: quoted executable paths, start folders, icons,
// launch options, three tags and a Steam extra field on some shortcuts.
std::string generated_file(int count) {
  std::vector<ShortcutRecord> records;
  records.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const std::string name = "Game number " + std::to_string(i);
    const std::string folder = "C:\\Program Files (x86)\\Some Launcher\\games\\" + name;
    const std::string exe = "\"" + folder + "\\game.exe\"";
    ShortcutRecord record = to_shortcut_record(
        make_shortcut("0", name, exe, "\"" + folder + "\"", folder + "\\game.ico", "",
                      "-launch-option " + std::to_string(i)));
    record.devkit_game_id = "kelpo";
    record.last_play_time = 1700000000u + static_cast<unsigned>(i);
    record.tags = {"kelpo", "EGS", "Ready TO Play", "Installed"};
    if (i % 4 == 0) record.extra_fields = {{"sortas", FieldKind::Text, name, 0}};
    records.push_back(std::move(record));
  }
  std::vector<ShortcutView> views;
  for (const ShortcutRecord& record : records) views.push_back(as_shortcut_view(record));
  return serialize_shortcuts_file(views);
}

void BM_ParseShortcutsFile(benchmark::State& state) {
  const std::string bytes = generated_file(static_cast<int>(state.range(0)));
  std::size_t peak = 0;
  std::size_t held = 0;
  for (auto _ : state) {
    const std::size_t before = g_live;
    g_peak = g_live;
    auto result = parse_shortcuts_file(bytes);
    peak = g_peak - before;
    held = g_live - before;
    if (!result || result->size() != static_cast<std::size_t>(state.range(0))) {
      state.SkipWithError("the generated file did not read back");
      break;
    }
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes.size()));
  state.counters["file_bytes"] = static_cast<double>(bytes.size());
  state.counters["held_per_byte"] = static_cast<double>(held) / static_cast<double>(bytes.size());
  state.counters["peak_per_byte"] = static_cast<double>(peak) / static_cast<double>(bytes.size());
}
BENCHMARK(BM_ParseShortcutsFile)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SerializeShortcutsFile(benchmark::State& state) {
  const std::string bytes = generated_file(static_cast<int>(state.range(0)));
  const auto views = parse_shortcuts_file(bytes);
  if (!views) {
    state.SkipWithError("the generated file did not read back");
    return;
  }
  std::size_t written = 0;
  for (auto _ : state) {
    std::string out = serialize_shortcuts_file(*views);
    written = out.size();
    benchmark::DoNotOptimize(out);
  }
  if (written != bytes.size()) state.SkipWithError("serialising changed the file");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(written));
  state.counters["file_bytes"] = static_cast<double>(written);
}
BENCHMARK(BM_SerializeShortcutsFile)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
