// Reading and writing a generated shortcuts.vdf like a real user's, in bytes
// per second, at 1,000, 10,000 and 100,000 shortcuts (the costs must grow in
// proportion). One in five names is not ASCII, and every entry is in Steam's
// own layout ("OpenVR", "FlatpakAppID"), so an unchanged file is written
// back from the entries' original bytes.
//
// - BM_Parse: warm parse. held_per_byte is what the result holds per byte of
//   the file, peak_per_byte the most the parse held at once.
// - BM_ParseOnceInFreshProcess: the one parse a run does, timed inside a
//   child forked for it, which first reads the file from disk as a run does
//   (read_ms). The result's memory is new to that process, as in a real run;
//   faults counts the child's page faults during the parse, and
//   rss_added_per_byte how much its resident memory grew, per byte of file.
// - BM_WriteUnchanged: every entry read back from the file, written back
//   byte for byte (each one's original bytes are checked against its fields).
// - BM_WriteChanged: the same shortcuts as owned records without original
//   bytes (new or changed), written from the records in the fixed layout, as
//   write_shortcuts_file does.
// - BM_WriteToNewBuffer: BM_WriteUnchanged into a new buffer each time, as
//   write_shortcuts_file does (large memory, so a big file's buffer is not
//   faulted in 4 KiB at a time).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <filesystem>

#include "allocation_counter.h"
#include "os/read_file.h"
#include "os/safe_write.h"
#include "shortcuts_vdf/shortcuts_file.h"

using bench_memory::g_live;
using bench_memory::g_peak;

namespace {
using namespace kelpo;

void append_text(std::string& out, std::string_view name, std::string_view value) {
  out += '\x01';
  out += name;
  out += '\0';
  out += value;
  out += '\0';
}

void append_number(std::string& out, std::string_view name, std::uint32_t value) {
  out += '\x02';
  out += name;
  out += '\0';
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Names of a library in several scripts; every fifth shortcut gets one.
constexpr std::string_view kNonAsciiNames[] = {
    "Ünïcødé Spiel", "ゲーム・タイトル", "Игра номер", "Jeu d'été", "游戏 合集", "Ελληνικά παιχνίδια",
};

// A user's file as Steam writes it: quoted executable paths, start folders,
// icons, launch options, four tags, Steam's "OpenVR" and "FlatpakAppID".
std::string generated_file(int count) {
  std::string out("\0shortcuts\0", 11);
  for (int i = 0; i < count; ++i) {
    std::string name = "Game number " + std::to_string(i);
    if (i % 5 == 0) name = std::string(kNonAsciiNames[(i / 5) % 6]) + " " + std::to_string(i);
    const std::string folder = "C:\\Program Files (x86)\\Some Launcher\\games\\" + name;
    out += '\0';
    out += std::to_string(i);
    out += '\0';
    append_number(out, "appid", calculate_app_id("\"" + folder + "\\game.exe\"", name));
    append_text(out, "AppName", name);
    append_text(out, "Exe", "\"" + folder + "\\game.exe\"");
    append_text(out, "StartDir", "\"" + folder + "\"");
    append_text(out, "icon", folder + "\\game.ico");
    append_text(out, "ShortcutPath", "");
    append_text(out, "LaunchOptions", "-launch-option " + std::to_string(i));
    append_number(out, "IsHidden", 0);
    append_number(out, "AllowDesktopConfig", 1);
    append_number(out, "AllowOverlay", 1);
    append_number(out, "OpenVR", 0);
    append_number(out, "Devkit", 0);
    append_text(out, "DevkitGameID", "kelpo");
    append_number(out, "DevkitOverrideAppID", 0);
    append_number(out, "LastPlayTime", 1700000000u + static_cast<unsigned>(i));
    append_text(out, "FlatpakAppID", "");
    out += std::string("\0tags\0", 6);
    const std::string_view tags[] = {"kelpo", "EGS", "Ready TO Play", "Installed"};
    for (int j = 0; j < 4; ++j) append_text(out, std::to_string(j), tags[j]);
    out += "\x08\x08";
  }
  out += "\x08\x08";
  return out;
}

void set_bytes(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes));
  state.counters["file_bytes"] = static_cast<double>(bytes);
}

void BM_Parse(benchmark::State& state) {
  const std::string bytes = generated_file(static_cast<int>(state.range(0)));
  std::size_t peak = 0;
  std::size_t held = 0;
  for (auto _ : state) {
    const std::size_t before = g_live;
    g_peak = g_live;
    auto result = parse_shortcuts_file(bytes);
    // The result's array, when large, is mapped memory outside the heap.
    const std::size_t mapped =
        result && ShortcutViews::allocator_type::is_large(result->capacity())
            ? result->capacity() * sizeof(ShortcutView)
            : 0;
    peak = g_peak - before + mapped;
    held = g_live - before + mapped;
    if (!result || result->size() != static_cast<std::size_t>(state.range(0))) {
      state.SkipWithError("the generated file did not read back");
      break;
    }
    benchmark::DoNotOptimize(result);
  }
  set_bytes(state, bytes.size());
  state.counters["held_per_byte"] = static_cast<double>(held) / static_cast<double>(bytes.size());
  state.counters["peak_per_byte"] = static_cast<double>(peak) / static_cast<double>(bytes.size());
}
BENCHMARK(BM_Parse)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

struct ChildReport {
  std::int64_t nanoseconds = 0;
  std::int64_t read_nanoseconds = 0;
  long faults = 0;
  long added_kib = 0;
  bool read = false;
};

rusage own_usage() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage;
}

// The child's part: read the file as the import does, then time the parse
// alone.
ChildReport parse_in_this_process(const std::filesystem::path& file, std::size_t count) {
  ChildReport report;
  const auto read_start = std::chrono::steady_clock::now();
  const auto bytes = os::read_large_file(file);
  const auto start = std::chrono::steady_clock::now();
  if (!bytes) return report;
  const rusage before = own_usage();
  auto result = parse_shortcuts_file(*bytes);
  const auto end = std::chrono::steady_clock::now();
  const rusage after = own_usage();
  report.faults = (after.ru_minflt + after.ru_majflt) - (before.ru_minflt + before.ru_majflt);
  report.added_kib = after.ru_maxrss - before.ru_maxrss;
  report.read_nanoseconds =
      std::chrono::duration_cast<std::chrono::nanoseconds>(start - read_start).count();
  report.nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
  report.read = result.has_value() && result->size() == count;
  return report;
}

void BM_ParseOnceInFreshProcess(benchmark::State& state) {
  const std::string bytes = generated_file(static_cast<int>(state.range(0)));
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / fmt::format("kelpo-bench-{}.vdf", getpid());
  if (!os::write_file_atomically(file, bytes)) {
    state.SkipWithError("could not write the file to read");
    return;
  }
  ChildReport last;
  for (auto _ : state) {
    int ends[2];
    if (pipe(ends) != 0) {
      state.SkipWithError("no pipe");
      break;
    }
    const pid_t child = fork();
    if (child == 0) {
      close(ends[0]);
      const ChildReport report =
          parse_in_this_process(file, static_cast<std::size_t>(state.range(0)));
      const ssize_t sent = write(ends[1], &report, sizeof report);
      _exit(sent == sizeof report ? 0 : 1);
    }
    close(ends[1]);
    ChildReport report;
    const ssize_t got = read(ends[0], &report, sizeof report);
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (child < 0 || got != sizeof report || !report.read) {
      state.SkipWithError("the child did not read the file");
      break;
    }
    state.SetIterationTime(static_cast<double>(report.nanoseconds) / 1e9);
    last = report;
  }
  std::filesystem::remove(file);
  set_bytes(state, bytes.size());
  state.counters["faults"] = static_cast<double>(last.faults);
  state.counters["read_ms"] = static_cast<double>(last.read_nanoseconds) / 1e6;
  state.counters["rss_added_per_byte"] =
      static_cast<double>(last.added_kib) * 1024.0 / static_cast<double>(bytes.size());
}
BENCHMARK(BM_ParseOnceInFreshProcess)
    ->Arg(10000)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

void BM_WriteUnchanged(benchmark::State& state) {
  const std::string bytes = generated_file(static_cast<int>(state.range(0)));
  const auto views = parse_shortcuts_file(bytes);
  if (!views) {
    state.SkipWithError("the generated file did not read back");
    return;
  }
  std::string out;
  serialize_shortcuts_file(*views, out);  // the buffer's pages, once
  for (auto _ : state) {
    serialize_shortcuts_file(*views, out);
    benchmark::DoNotOptimize(out);
  }
  if (out != bytes) state.SkipWithError("writing back changed the file");
  set_bytes(state, out.size());
}
BENCHMARK(BM_WriteUnchanged)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_WriteChanged(benchmark::State& state) {
  const std::string bytes = generated_file(static_cast<int>(state.range(0)));
  const auto read = parse_shortcuts_file(bytes);
  if (!read) {
    state.SkipWithError("the generated file did not read back");
    return;
  }
  std::vector<ShortcutRecord> records;
  records.reserve(read->size());
  for (const ShortcutView& view : *read) {
    records.push_back(to_shortcut_record(view));
    records.back().original = {};
  }
  os::LargeBytes out;
  serialize_shortcuts_file(records, out);  // the buffer's pages, once
  for (auto _ : state) {
    serialize_shortcuts_file(records, out);
    benchmark::DoNotOptimize(out);
  }
  set_bytes(state, out.size());
}
BENCHMARK(BM_WriteChanged)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_WriteToNewBuffer(benchmark::State& state) {
  const std::string bytes = generated_file(static_cast<int>(state.range(0)));
  const auto views = parse_shortcuts_file(bytes);
  if (!views) {
    state.SkipWithError("the generated file did not read back");
    return;
  }
  std::size_t written = 0;
  for (auto _ : state) {
    os::LargeBytes out;
    serialize_shortcuts_file(*views, out);
    written = out.size();
    benchmark::DoNotOptimize(out);
  }
  set_bytes(state, written);
}
BENCHMARK(BM_WriteToNewBuffer)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
