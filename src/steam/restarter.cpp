#include "steam/restarter.h"

#include <fmt/format.h>

#include <algorithm>
#include <thread>

#include "core/text.h"
#include "steam/utils.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kSteamProgram = "steam.exe";

// steam.exe in the Steam folder. An empty folder (a `location` set to "")
// has no program: the bare name would be looked up in PATH and could start
// any program called steam.exe.
std::optional<fs::path> steam_program(const fs::path& folder) {
  if (folder.empty()) return std::nullopt;
  return folder / kSteamProgram;
}

// True while `process` still runs as the process the listing saw.
bool still_the_same(const os::ProcessInfo& process) {
  const std::optional<os::ProcessInfo> now = os::find_process(process.pid);
  return now && now->name == process.name && now->start_time == process.start_time;
}

std::vector<os::ProcessInfo> steam_processes() {
  std::vector<os::ProcessInfo> steam;
  for (os::ProcessInfo& process : os::list_processes()) {
    if (is_steam_process(process)) steam.push_back(std::move(process));
  }
  return steam;
}

std::error_code not_found() { return std::make_error_code(std::errc::no_such_file_or_directory); }

// True when every process of `steam` ended before the deadline. A pid that
// now names another process counts as ended.
bool wait_for_shutdown(const std::vector<os::ProcessInfo>& steam, const RestartTimings& timings) {
  const auto deadline = Clock::now() + timings.shutdown_wait;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timings.shutdown_wait);
  for (;;) {
    std::vector<os::ProcessId> running;
    for (const os::ProcessInfo& process : steam) {
      if (still_the_same(process)) running.push_back(process.pid);
    }
    if (running.empty()) return true;
    if (Clock::now() >= deadline) {
      fmt::print("Steam did not shut down within {}s, still running: {}\n", seconds.count(),
                 pid_list_text(running));
      return false;
    }
    fmt::print("Waiting for steam to shut down. Still running: {}\n", pid_list_text(running));
    std::this_thread::sleep_for(timings.poll_interval);
  }
}

}  // namespace

std::string pid_text(os::ProcessId pid) { return fmt::format("Pid({})", pid); }

std::string pid_list_text(const std::vector<os::ProcessId>& pids) {
  std::string out = "[";
  for (size_t i = 0; i < pids.size(); ++i) {
    if (i > 0) out += ", ";
    out += pid_text(pids[i]);
  }
  return out + "]";
}

bool is_steam_process(const os::ProcessInfo& process) {
  constexpr auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::ranges::equal(process.name, kSteamProgram, {}, lower);
}

std::vector<os::ProcessId> list_steam_processes() {
  std::vector<os::ProcessId> pids;
  for (const os::ProcessInfo& process : steam_processes()) pids.push_back(process.pid);
  return pids;
}

bool end_steam_processes(const std::vector<os::ProcessInfo>& listing, const RestartTimings& timings) {
  bool all_ended = true;
  for (const os::ProcessInfo& process : listing) {
    if (!is_steam_process(process)) continue;
    // Every forced end re-checks that the pid still names this Steam: a pid
    // freed by Steam and given to another program is never ended.
    (void)os::kill_process_if_same(process);
    int attempts = 0;
    while (still_the_same(process)) {
      if (++attempts >= timings.kill_attempts) {
        // A process we lack the rights to end would keep us here for ever.
        fmt::print("Could not stop steam process {}, giving up\n", pid_text(process.pid));
        all_ended = false;
        break;
      }
      fmt::print("Waiting for steam to stop. PID: {} Name: {}\n", pid_text(process.pid),
                 quote(process.name));
      std::this_thread::sleep_for(timings.poll_interval);
      (void)os::kill_process_if_same(process);
    }
  }
  return all_ended;
}

std::vector<os::ProcessId> still_running(const std::vector<os::ProcessId>& pids) {
  std::vector<os::ProcessId> running;
  for (os::ProcessId pid : pids) {
    if (os::process_is_running(pid)) running.push_back(pid);
  }
  return running;
}

void start_steam_if_stopped(const SteamSettings& settings) {
  if (!list_steam_processes().empty()) return;
  fmt::print("Starting steam\n");
  Result<fs::path> folder = steam_folder_path(settings);
  if (!folder) return;
  const std::optional<fs::path> program = steam_program(*folder);
  auto started = program ? os::spawn_detached(*program, {}) : std::unexpected(not_found());
  if (!started) fmt::print("Failed to start steam: {}\n", os_error_debug(started.error()));
}

void stop_steam_if_running(const SteamSettings& settings, const RestartTimings& timings) {
  const std::vector<os::ProcessInfo> steam = steam_processes();
  if (steam.empty()) {
    fmt::print("Steam is stopped\n");
    return;
  }
  // Without a Steam folder there is no path to run; a bare name could pick up
  // any file called steam.exe, so the request fails as "not found".
  Result<fs::path> folder = steam_folder_path(settings);
  const std::optional<fs::path> found = folder ? steam_program(*folder) : std::nullopt;
  const fs::path program = found ? *found : fs::path(kSteamProgram);
  const std::string command = fmt::format("{} -shutdown", path_text(program));

  bool asked = false;
  if (!found) {
    fmt::print("Failed to run `{}`: {}, stopping steam by signal instead\n", command,
               os_error_text(not_found()));
  } else {
    auto status = os::run_and_wait(program, {"-shutdown"},
                                   os::StartOptions{.timeout = timings.request_timeout});
    if (!status) {
      fmt::print("Failed to run `{}`: {}, stopping steam by signal instead\n", command,
                 os_error_text(status.error()));
    } else if (!status->success()) {
      fmt::print("`{}` exited with {}, stopping steam by signal instead\n", command,
                 status->text());
    } else {
      fmt::print("Asked steam to shut down with `{}`\n", command);
      asked = true;
    }
  }
  if (asked && wait_for_shutdown(steam, timings)) {
    fmt::print("Steam is stopped\n");
    return;
  }
  // After giving up on a process Steam still runs: saying it stopped would
  // hide that it may overwrite the files the import is about to write.
  if (end_steam_processes(os::list_processes(), timings)) fmt::print("Steam is stopped\n");
}

}  // namespace kelpo
