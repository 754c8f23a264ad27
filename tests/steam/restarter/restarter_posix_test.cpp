/*
 * Tests the Steam stop and start routines on POSIX against a shell script named steam.exe, whose
 * reply to -shutdown is chosen by a mode file beside it. FakeSteam writes the script and mode,
 * starts it, waits until it is the only listed Steam process, and kills what is left when
 * destroyed. The stop tests capture stdout and match it, as exact text or as a regex with {cmd}
 * and {pid} filled in, then require that no Steam process remains. Other tests start plain looping
 * scripts under chosen names. They check which names count as Steam, and that a forced end only
 * ends a process whose pid, name and start time still match its listing entry.
 */
#include "steam/restarter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <algorithm>
#include <map>
#include <optional>
#include <regex>
#include <chrono>
#include <thread>

#include "core/text.h"
#include "os/process.h"
#include "test_support.h"

namespace kelpo {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kelpo::testing::ScopedEnv;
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

// The shutdown_wait of 4000ms is what the "within 4s" line expects. With 100ms polls, and the quit
// mode killing the fake about 0.3s after the request, at least one "Waiting for steam to shut
// down" line is printed, as the regex requires.
const RestartTimings kFast{.shutdown_wait = 4000ms, .poll_interval = 100ms,
                           .request_timeout = 5s, .kill_attempts = 20};

struct FakeSteam {
  TempDir dir;
  SteamSettings settings;

  explicit FakeSteam(std::string_view mode) {
    // The script must be executable for spawn_detached to run it. location points at dir, so the
    // shut-down command becomes <dir>/steam.exe -shutdown.
    write_file(dir / "steam.exe", kFakeSteam);
    ::chmod((dir / "steam.exe").c_str(), 0755);
    write_file(dir / "mode", mode);
    settings.location = dir.path().string();
  }
  void start() {
    // Spawned with "run", which makes the script record its pid and loop.
    ASSERT_TRUE(os::spawn_detached(dir / "steam.exe", {"run"}));
    wait_until_running();
  }
  // The script forks briefly for its command substitutions; wait until it
  // has written its pid and runs alone.
  void wait_until_running() {
    // A busy machine (or Wine's first process start) may take seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Stops once the pid file exists and exactly one Steam process is listed, or at the deadline;
    // the assertion after the loop then reports the list.
    while (!(fs::exists(dir / "pid") && list_steam_processes().size() == 1) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(list_steam_processes().size(), 1u) << pid_list_text(list_steam_processes());
  }
  ~FakeSteam() {
    // Up to 100 rounds of about 20ms. Each round kills every process list_steam_processes reports,
    // ignoring failures, and lists again until the list is empty or the rounds run out.
    for (int i = 0; i < 100 && !list_steam_processes().empty(); ++i) {
      for (os::ProcessId pid : list_steam_processes()) (void)os::kill_process(pid);
      std::this_thread::sleep_for(20ms);
    }
  }
};

std::string stop_and_capture(const SteamSettings& settings) {
  ::testing::internal::CaptureStdout();
  // stdout is flushed before the capture is read, so output still buffered in stdio becomes part
  // of it.
  stop_steam_if_running(settings, kFast);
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
  // start is never called, so nothing is running and the stop prints only its final line.
  EXPECT_EQ(stop_and_capture(steam.settings), "Steam is stopped\n");
}

// `text` as a regular expression that matches exactly it.
std::string literal(std::string_view text) {
  // Each regex metacharacter gets a backslash: steam.exe -shutdown becomes steam\.exe -shutdown,
  // so paths and commands match literally inside the patterns.
  std::string out;
  for (char ch : text) {
    if (std::string_view("\\^$.|?*+()[]{}").find(ch) != std::string_view::npos) out += '\\';
    out += ch;
  }
  return out;
}

// Where the Steam folder comes from in a case.
enum class Location {
  Fake,         // the fake's folder
  EmptyFolder,  // a folder without steam.exe
  Unset,        // no `location` and no PROGRAMFILES(X86)
  EmptyText,    // `location` set to "", with the fake's folder on PATH
};

TEST(Restarter, StopOutcomes) {
  // Every line of the output, in order; {cmd} is the shut-down command text
  // and {pid} the fake's process id.
  const std::string shutdown_waits = "(Waiting for steam to shut down\\. Still running: \\[Pid\\({pid}\\)\\]\n)+";
  const std::string forced_waits = "(Waiting for steam to stop\\. PID: Pid\\({pid}\\) Name: \"steam\\.exe\"\n)*";
  // Shared by the three cases where the command cannot be started, so the stop falls back to the
  // forced end.
  const std::string not_found =
      "Failed to run `{cmd}`: No such file or directory \\(os error 2\\), stopping steam by signal instead\n" +
      forced_waits + "Steam is stopped\n";
  struct Case {
    const char* name;
    const char* mode;
    Location location;
    std::string pattern;
  };
  // For ignore, the timeout line names 4s from kFast.shutdown_wait and the still-running pid; the
  // forced end then has to stop a fake that ignores SIGTERM.
  const Case cases[] = {
      {"quits on request", "quit", Location::Fake,
       "Asked steam to shut down with `{cmd}`\n" + shutdown_waits + "Steam is stopped\n"},
      {"refuses", "refuse", Location::Fake,
       "`{cmd}` exited with exit code: 1, stopping steam by signal instead\n" + forced_waits +
           "Steam is stopped\n"},
      {"ignores the request", "ignore", Location::Fake,
       "Asked steam to shut down with `{cmd}`\n" + shutdown_waits +
           "Steam did not shut down within 4s, still running: \\[Pid\\({pid}\\)\\]\n" + forced_waits +
           "Steam is stopped\n"},
      {"program missing", "quit", Location::EmptyFolder, not_found},
      {"no Steam folder", "quit", Location::Unset, not_found},
      {"empty location never searches PATH", "quit", Location::EmptyText, not_found},
  };
  for (const Case& c : cases) {
    FakeSteam steam(c.mode);
    steam.start();
    // Taken before the stop so {pid} can be filled in with the fake's pid.
    const std::vector<os::ProcessId> pids = list_steam_processes();
    ASSERT_EQ(pids.size(), 1u) << c.name;
    SteamSettings settings = steam.settings;
    TempDir empty;
    // Read before any ScopedEnv in this iteration, so the PATH built below extends the current
    // value, or /usr/bin:/bin when PATH is unset.
    const char* old_path = std::getenv("PATH");
    // Optional so each variable is changed only in its own case. Being declared outside the
    // switch, they stay in place through the stop call.
    std::optional<ScopedEnv> path;
    std::optional<ScopedEnv> program_files;
    std::string command = path_text(steam.dir / "steam.exe") + " -shutdown";
    switch (c.location) {
      case Location::Fake:
        break;
      case Location::EmptyFolder:
        settings.location = empty.path().string();
        command = path_text(empty / "steam.exe") + " -shutdown";
        break;
      case Location::Unset:
        settings.location.reset();
        program_files.emplace("PROGRAMFILES(X86)", std::nullopt);
        // Without a folder, the command shown is the bare program name, and it is not found
        // either.
        command = "steam.exe -shutdown";
        break;
      case Location::EmptyText:
        settings.location = "";
        // The fake's folder is put first on PATH, so a PATH search would run the fake; the
        // not_found expectation shows that no such search is made.
        path.emplace("PATH", steam.dir.path().string() + ":" + (old_path ? old_path : "/usr/bin:/bin"));
        command = "steam.exe -shutdown";
        break;
    }
    std::string pattern = c.pattern;
    // Replaces every {cmd} with the command escaped through literal; 5 is the length of the
    // placeholder. {pid} is digits and needs no escaping.
    for (std::size_t at; (at = pattern.find("{cmd}")) != std::string::npos;) pattern.replace(at, 5, literal(command));
    for (std::size_t at; (at = pattern.find("{pid}")) != std::string::npos;) {
      pattern.replace(at, 5, std::to_string(pids[0]));
    }
    const std::string out = stop_and_capture(settings);
    // regex_match must cover the whole output, so an extra or missing line fails the case.
    EXPECT_TRUE(std::regex_match(out, std::regex(pattern))) << c.name << ": got\n" << out;
    EXPECT_TRUE(list_steam_processes().empty()) << c.name;
  }
}

TEST(Restarter, StartWithoutSteamProgramStartsNothing) {
  struct Case {
    const char* name;
    Location location;
    std::string expected;
  };
  const Case cases[] = {
      {"no Steam folder: nothing after the first line", Location::Unset, "Starting steam\n"},
      {"empty location never searches PATH", Location::EmptyText,
       "Starting steam\nFailed to start steam: Os { code: 2, kind: NotFound, message: "
       "\"No such file or directory\" }\n"},
  };
  for (const Case& c : cases) {
    FakeSteam steam("quit");
    SteamSettings settings;
    const char* old_path = std::getenv("PATH");
    // PATH starts with the fake's folder in both cases, so starting steam.exe by a PATH search
    // would succeed. The fake itself is never started here.
    ScopedEnv path("PATH", steam.dir.path().string() + ":" + (old_path ? old_path : "/usr/bin:/bin"));
    ScopedEnv program_files("PROGRAMFILES(X86)", std::nullopt);
    if (c.location == Location::EmptyText) settings.location = "";
    ::testing::internal::CaptureStdout();
    start_steam_if_stopped(settings);
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.expected) << c.name;
    // Leaves time for a wrongly started fake to show up in the listing before the check.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(list_steam_processes().empty()) << c.name << ": the steam.exe on PATH was started";
  }
}

// Starts a looping program under each name in `dir` and gives the listing
// entry of each once all of them run.
std::map<std::string, os::ProcessInfo> start_loopers(const TempDir& dir, const std::vector<std::string>& names) {
  // Polls up to 200 times at 20ms. Each round rebuilds the map from a fresh listing by exact name,
  // and polling stops once every name is seen. It can return fewer entries, so callers compare the
  // size.
  for (const std::string& name : names) {
    write_file(dir / name, "#!/bin/sh\nwhile :; do sleep 0.05; done\n");
    ::chmod((dir / name).c_str(), 0755);
    EXPECT_TRUE(os::spawn_detached(dir / name, {}));
  }
  std::map<std::string, os::ProcessInfo> started;
  for (int i = 0; i < 200 && started.size() < names.size(); ++i) {
    std::this_thread::sleep_for(20ms);
    started.clear();
    for (const os::ProcessInfo& process : os::list_processes()) {
      if (std::find(names.begin(), names.end(), process.name) != names.end()) started[process.name] = process;
    }
  }
  return started;
}

void end_loopers(const std::map<std::string, os::ProcessInfo>& started) {
  // Passes the whole listing entry, not only the pid, to kill_process_if_same.
  for (const auto& [name, process] : started) (void)os::kill_process_if_same(process);
}

bool runs(const os::ProcessInfo& process) {
  const std::optional<os::ProcessInfo> now = os::find_process(process.pid);
  // A pid alone is not enough: name and start time must also match, so a process that reused the
  // pid counts as not running.
  return now && now->name == process.name && now->start_time == process.start_time;
}

TEST(Restarter, OnlySteamItselfIsStopped) {
  TempDir dir;
  TempDir no_program;  // a Steam folder without steam.exe: the stop goes straight to the forced end
  const std::vector<std::string> names = {"notsteam.exe", "steam.exe.bak", "Steam.exe", "steamwebhelper"};
  const auto started = start_loopers(dir, names);
  ASSERT_EQ(started.size(), names.size());
  // Only Steam.exe is listed: a name that differs from steam.exe only in case counts, while names
  // with extra text, or steamwebhelper, do not.
  EXPECT_EQ(list_steam_processes(), std::vector<os::ProcessId>{started.at("Steam.exe").pid})
      << pid_list_text(list_steam_processes());

  SteamSettings settings;
  settings.location = no_program.path().string();
  const std::string out = stop_and_capture(settings);
  EXPECT_TRUE(out.ends_with("Steam is stopped\n")) << out;
  // Gives the forced end up to about 2s to take effect, then samples every looper before
  // end_loopers, so the cleanup cannot change the results.
  for (int i = 0; i < 100 && runs(started.at("Steam.exe")); ++i) std::this_thread::sleep_for(20ms);
  const bool steam_ran_on = runs(started.at("Steam.exe"));
  std::map<std::string, bool> others_ran_on;
  for (const auto& [name, process] : started) others_ran_on[name] = runs(process);
  end_loopers(started);

  EXPECT_FALSE(steam_ran_on);
  for (const char* name : {"notsteam.exe", "steam.exe.bak", "steamwebhelper"}) {
    EXPECT_TRUE(others_ran_on[name]) << name << " was stopped";
  }
}

// The forced end acts on a listing taken earlier; by the time it gets to a
// process, that pid may name another process. Each case hands it a listing
// entry that no longer fits the process now at its pid.
TEST(Restarter, AForcedEndSparesAPidThatNowNamesAnotherProcess) {
  TempDir dir;
  const auto started = start_loopers(dir, {"steam.exe", "other.exe"});
  ASSERT_EQ(started.size(), 2u);
  const os::ProcessInfo steam = started.at("steam.exe");
  const os::ProcessInfo other = started.at("other.exe");
  // Needed because the first case uses start_time - 1, which would wrap below zero for an unsigned
  // 0.
  ASSERT_NE(steam.start_time, 0u);
  struct Case {
    const char* name;
    os::ProcessInfo listed;  // what the earlier listing saw at that pid
    const os::ProcessInfo& now;
  };
  // First case: the right pid and name but an earlier start time. Second case: another program's
  // pid and start time under the name steam.exe.
  const Case cases[] = {
      {"an earlier steam.exe had this pid", {steam.pid, "steam.exe", steam.start_time - 1}, steam},
      {"steam.exe had the pid that another program has now", {other.pid, "steam.exe", other.start_time}, other},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStdout();
    // A listed process that is gone counts as ended, so the call returns true and prints nothing.
    const bool ended = end_steam_processes({c.listed}, kFast);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ended) << c.name << ": the listed Steam is gone";
    EXPECT_EQ(out, "") << c.name;
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(runs(c.now)) << c.name << ": the process now at the pid was ended";
  }
  // The listing entry that still fits is ended.
  ::testing::internal::CaptureStdout();
  // The entry that still matches pid, name and start time is ended.
  EXPECT_TRUE(end_steam_processes({steam}, kFast));
  ::testing::internal::GetCapturedStdout();
  const bool steam_ran_on = runs(steam);
  end_loopers(started);
  EXPECT_FALSE(steam_ran_on);
}

TEST(Restarter, StartRunsSteamOnlyWhenStopped) {
  FakeSteam steam("quit");
  ::testing::internal::CaptureStdout();
  // Nothing is running, so this call starts the fake; wait_until_running then waits for it to
  // settle.
  start_steam_if_stopped(steam.settings);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Starting steam\n");
  steam.wait_until_running();

  ::testing::internal::CaptureStdout();
  start_steam_if_stopped(steam.settings);  // already running: silent
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  // Still one process, so the second call started no other.
  EXPECT_EQ(list_steam_processes().size(), 1u);
}

TEST(Restarter, StartWithMissingProgramReportsDetailedError) {
  FakeSteam steam("quit");
  TempDir empty;
  SteamSettings settings;
  // Location is a folder without steam.exe, so the start fails and prints the error detail.
  settings.location = empty.path().string();
  ::testing::internal::CaptureStdout();
  start_steam_if_stopped(settings);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Starting steam\nFailed to start steam: Os { code: 2, kind: NotFound, message: "
            "\"No such file or directory\" }\n");
}

}  // namespace
}  // namespace kelpo
