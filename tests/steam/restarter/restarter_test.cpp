/*
 * Tests the Steam stop and start routines against a shell script named steam.exe, whose reply to
 * -shutdown is chosen by a mode file in its folder. FakeSteam writes the script, starts it, waits
 * until it is the only listed Steam process, and kills what is left when destroyed;
 * stop_and_capture records what a stop prints. StopOutcomes checks only that expected fragments
 * appear in order in the output, then that no Steam process remains.
 */
#include "steam/restarter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "os/process.h"
#include "test_support.h"

namespace kelpo {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kelpo::testing::TempDir;
using kelpo::testing::write_file;

// A fake steam.exe: "run" keeps it alive and records its pid; "-shutdown"
// behaves as the file "mode" says: quit (ends the running one), refuse
// (exit code 1), ignore (exit code 0, keeps running), sticky (ignores
// SIGTERM too; only a forced end stops it).
constexpr std::string_view kFakeSteam = R"SH(#!/bin/sh
here=$(dirname "$0")
if [ "$1" = "-shutdown" ]; then
  mode=$(cat "$here/mode")
  case "$mode" in
    quit) (sleep 0.3; kill -9 "$(cat "$here/pid")") & exit 0 ;;
    refuse) exit 1 ;;
    *) exit 0 ;;
  esac
fi
echo $$ > "$here/pid"
trap '' TERM
while :; do sleep 0.05; done
)SH";

// The 1500ms shutdown wait is printed as "within 1s", which is the text the ignore case expects.
const RestartTimings kFast{.shutdown_wait = 1500ms, .poll_interval = 100ms,
                           .request_timeout = 5s, .kill_attempts = 20};

struct FakeSteam {
  TempDir dir;
  SteamSettings settings;

  explicit FakeSteam(std::string_view mode) {
    write_file(dir / "steam.exe", kFakeSteam);
    ::chmod((dir / "steam.exe").c_str(), 0755);
    write_file(dir / "mode", mode);
    settings.location = dir.path().string();
  }
  void start() {
    ASSERT_TRUE(os::spawn_detached(dir / "steam.exe", {"run"}));
    wait_until_running();
  }
  // The script forks briefly for its command substitutions; wait until it
  // has written its pid and runs alone.
  void wait_until_running() {
    // Up to 200 rounds of 20ms, about 4s, for the pid file to appear and a single Steam process to
    // be listed.
    for (int i = 0; i < 200 && !(fs::exists(dir / "pid") && list_steam_processes().size() == 1); ++i) {
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(list_steam_processes().size(), 1u) << pid_list_text(list_steam_processes());
  }
  ~FakeSteam() {
    // Kills every listed Steam process, for up to 100 rounds, until none remain.
    for (int i = 0; i < 100 && !list_steam_processes().empty(); ++i) {
      for (os::ProcessId pid : list_steam_processes()) (void)os::kill_process(pid);
      std::this_thread::sleep_for(20ms);
    }
  }
};

std::string stop_and_capture(const SteamSettings& settings) {
  ::testing::internal::CaptureStdout();
  stop_steam_if_running(settings, kFast);
  // Flushed so that buffered stdio output is in the capture.
  std::fflush(stdout);
  return ::testing::internal::GetCapturedStdout();
}

TEST(Restarter, PidTexts) {
  EXPECT_EQ(pid_text(1234), "Pid(1234)");
  EXPECT_EQ(pid_list_text({}), "[]");
  EXPECT_EQ(pid_list_text({1, 22}), "[Pid(1), Pid(22)]");
}

TEST(Restarter, NoSteamRunningOnlySaysStopped) {
  FakeSteam steam("quit");
  EXPECT_EQ(stop_and_capture(steam.settings), "Steam is stopped\n");
}

TEST(Restarter, StopOutcomes) {
  struct Case {
    const char* mode;
    bool break_location;       // the Steam folder has no steam.exe
    std::vector<std::string> expected_lines;  // each must appear, in order
  };
  // The refuse case has no "Asked" line. A broken location reports that the command could not be
  // run before the forced end.
  const Case cases[] = {
      {"quit", false, {"Asked steam to shut down with `", "Waiting for steam to shut down. Still running: [Pid(", "Steam is stopped"}},
      {"refuse", false, {"-shutdown` exited with exit code: 1, stopping steam by signal instead", "Steam is stopped"}},
      {"ignore", false, {"Asked steam to shut down with `", "Steam did not shut down within 1s, still running: [Pid(", "Steam is stopped"}},
      {"quit", true, {"Failed to run `", "-shutdown`: No such file or directory (os error 2), stopping steam by signal instead", "Steam is stopped"}},
  };
  for (const Case& c : cases) {
    FakeSteam steam(c.mode);
    steam.start();
    SteamSettings settings = steam.settings;
    TempDir empty;
    if (c.break_location) settings.location = empty.path().string();
    const std::string out = stop_and_capture(settings);
    // at moves past each fragment found, so fragments must appear in order. A missing one leaves
    // at in place for the next search.
    size_t at = 0;
    for (const std::string& line : c.expected_lines) {
      size_t found = out.find(line, at);
      EXPECT_NE(found, std::string::npos) << c.mode << ": missing " << line << " in\n" << out;
      if (found != std::string::npos) at = found + line.size();
    }
    // Whatever the mode, the stop must leave no Steam process.
    EXPECT_TRUE(list_steam_processes().empty()) << c.mode;
  }
}

TEST(Restarter, StartRunsSteamOnlyWhenStopped) {
  FakeSteam steam("quit");
  ::testing::internal::CaptureStdout();
  // Nothing is running, so this call starts the fake. The second call, made while it runs, prints
  // nothing and starts no other.
  start_steam_if_stopped(steam.settings);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Starting steam\n");
  steam.wait_until_running();

  ::testing::internal::CaptureStdout();
  start_steam_if_stopped(steam.settings);  // already running: silent
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(list_steam_processes().size(), 1u);
}

TEST(Restarter, StartWithMissingProgramReportsDetailedError) {
  FakeSteam steam("quit");
  TempDir empty;
  SteamSettings settings;
  // A folder without steam.exe makes the start fail, with the error detail printed.
  settings.location = empty.path().string();
  ::testing::internal::CaptureStdout();
  start_steam_if_stopped(settings);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Starting steam\nFailed to start steam: Os { code: 2, kind: NotFound, message: "
            "\"No such file or directory\" }\n");
}

}  // namespace
}  // namespace kelpo
