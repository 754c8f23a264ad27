// Stopping and starting Steam on Windows, with the fake program standing in
// for steam.exe: the exact-name match, the polite "-shutdown" request, the
// forced end when it is refused or ignored, and the detached start.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <chrono>
#include <thread>

#include "core/text.h"
#include "os/process.h"
#include "steam/restarter.h"
#include "test_support.h"

namespace kelpo {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kelpo::testing::fake_program;
using kelpo::testing::TempDir;
using kelpo::testing::write_file;

const RestartTimings kFast{.shutdown_wait = 4000ms, .poll_interval = 100ms,
                           .request_timeout = 10s, .kill_attempts = 20};

// The fake as steam.exe in a folder of its own; its "-shutdown" acts as the
// file "mode" says (see fake_program_win32.cpp).
struct FakeSteam {
  TempDir dir;
  SteamSettings settings;

  explicit FakeSteam(std::string_view mode) {
    fs::copy_file(fake_program(), dir / "steam.exe");
    write_file(dir / "mode", mode);
    settings.location = dir.path().string();
  }
  void start() {
    ASSERT_TRUE(os::spawn_detached(dir / "steam.exe", {"run"}));
    wait_until_running();
  }
  void wait_until_running() {
    // A busy machine (or Wine's first process start) may take seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(fs::exists(dir / "pid") && list_steam_processes().size() == 1) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(list_steam_processes().size(), 1u) << pid_list_text(list_steam_processes());
  }
  ~FakeSteam() {
    for (int i = 0; i < 100 && !list_steam_processes().empty(); ++i) {
      for (os::ProcessId pid : list_steam_processes()) (void)os::kill_process(pid);
      std::this_thread::sleep_for(20ms);
    }
  }
};

std::string stop_and_capture(const SteamSettings& settings) {
  ::testing::internal::CaptureStdout();
  stop_steam_if_running(settings, kFast);
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

std::string literal(std::string_view text) {
  std::string out;
  for (char ch : text) {
    if (std::string_view("\\^$.|?*+()[]{}").find(ch) != std::string_view::npos) out += '\\';
    out += ch;
  }
  return out;
}

TEST(RestarterWindows, NoSteamRunningOnlySaysStopped) {
  FakeSteam steam("quit");
  EXPECT_EQ(stop_and_capture(steam.settings), "Steam is stopped\n");
}

TEST(RestarterWindows, StopOutcomes) {
  const std::string shutdown_waits = "(Waiting for steam to shut down\\. Still running: \\[Pid\\({pid}\\)\\]\n)*";
  const std::string forced_waits = "(Waiting for steam to stop\\. PID: Pid\\({pid}\\) Name: \"steam\\.exe\"\n)*";
  struct Case {
    const char* name;
    const char* mode;
    bool program_missing;
    std::string pattern;
  };
  const Case cases[] = {
      {"quits on request", "quit", false,
       "Asked steam to shut down with `{cmd}`\n" + shutdown_waits + "Steam is stopped\n"},
      {"refuses", "refuse", false,
       "`{cmd}` exited with exit code: 1, stopping steam by signal instead\n" + forced_waits +
           "Steam is stopped\n"},
      {"ignores the request", "ignore", false,
       "Asked steam to shut down with `{cmd}`\n" + shutdown_waits +
           "Steam did not shut down within 4s, still running: \\[Pid\\({pid}\\)\\]\n" + forced_waits +
           "Steam is stopped\n"},
      {"program missing", "quit", true,
       "Failed to run `{cmd}`: [^\n]* \\(os error 2\\), stopping steam by signal instead\n" + forced_waits +
           "Steam is stopped\n"},
  };
  for (const Case& c : cases) {
    FakeSteam steam(c.mode);
    steam.start();
    const std::vector<os::ProcessId> pids = list_steam_processes();
    ASSERT_EQ(pids.size(), 1u) << c.name;
    SteamSettings settings = steam.settings;
    TempDir empty;
    if (c.program_missing) settings.location = empty.path().string();
    const fs::path folder = c.program_missing ? empty.path() : steam.dir.path();
    std::string pattern = c.pattern;
    const std::string command = path_text(folder / "steam.exe") + " -shutdown";
    for (std::size_t at; (at = pattern.find("{cmd}")) != std::string::npos;) pattern.replace(at, 5, literal(command));
    for (std::size_t at; (at = pattern.find("{pid}")) != std::string::npos;) {
      pattern.replace(at, 5, std::to_string(pids[0]));
    }
    const std::string out = stop_and_capture(settings);
    EXPECT_TRUE(std::regex_match(out, std::regex(pattern))) << c.name << ": got\n" << out;
    EXPECT_TRUE(list_steam_processes().empty()) << c.name;
  }
}

// Only a running program whose file name is "steam.exe", in any letter case,
// is Steam: one whose name merely holds it is left alone.
TEST(RestarterWindows, OnlySteamItselfIsSteam) {
  TempDir dir;
  const char* const names[] = {"notsteam.exe", "STEAM.EXE", "steamwebhelper.exe"};
  std::map<std::string, os::ProcessId> started;
  for (const char* name : names) {
    TempDir* folder = &dir;
    const fs::path program = folder->path() / name;
    fs::copy_file(fake_program(), program);
    const fs::path pid_file = dir / (std::string(name) + ".pid");
    ASSERT_TRUE(os::spawn_detached(program, {"run", pid_file.string()}));
  }
  for (int i = 0; i < 500 && started.size() < 3; ++i) {
    std::this_thread::sleep_for(20ms);
    started.clear();
    for (const os::ProcessInfo& process : os::list_processes()) {
      for (const char* name : names) {
        if (process.name == name) started[name] = process.pid;
      }
    }
  }
  const std::vector<os::ProcessId> steam = list_steam_processes();
  for (const auto& [name, pid] : started) (void)os::kill_process(pid);
  ASSERT_EQ(started.size(), 3u);
  EXPECT_EQ(steam, std::vector<os::ProcessId>{started["STEAM.EXE"]}) << pid_list_text(steam);
}

TEST(RestarterWindows, StartRunsSteamOnlyWhenStopped) {
  FakeSteam steam("quit");
  ::testing::internal::CaptureStdout();
  start_steam_if_stopped(steam.settings);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Starting steam\n");
  steam.wait_until_running();

  ::testing::internal::CaptureStdout();
  start_steam_if_stopped(steam.settings);  // already running: silent
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(list_steam_processes().size(), 1u);
}

}  // namespace
}  // namespace kelpo
