// Stopping Steam before an import writes the users' files, and starting it
// again afterwards.
//
// Both operations report only by lines on standard output and return
// nothing: no failure reaches the caller. Both block the calling thread; every
// wait is bounded, so a Steam that cannot be ended never freezes the program.
// Steam is always started by its absolute path in the Steam folder.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "os/process.h"
#include "settings/settings.h"

namespace kelpo {

struct RestartTimings {
  // How long Steam gets to shut down after a successful request.
  std::chrono::milliseconds shutdown_wait{20'000};
  // Time between two looks at the process table.
  std::chrono::milliseconds poll_interval{500};
  // Bound on the shut-down request itself (Steam normally answers at once).
  std::chrono::milliseconds request_timeout{60'000};
  // Forced ends tried on one process before giving up on it.
  int kill_attempts = 20;
};

// "Pid(1234)" and "[Pid(1), Pid(2)]".
std::string pid_text(os::ProcessId pid);
std::string pid_list_text(const std::vector<os::ProcessId>& pids);

// True for Steam's own process: executable file name "steam.exe", ASCII
// letters in any case. A longer name that merely holds it (notsteam.exe,
// steam.exe.bak) is some other program.
bool is_steam_process(const os::ProcessInfo& process);

// Ids of the running Steam processes, in listing order.
std::vector<os::ProcessId> list_steam_processes();

// Ends every Steam process of `listing` by force, one after the other,
// trying again every poll_interval while it lingers ("Waiting for steam to
// stop. PID: {} Name: {}") up to kill_attempts times. Each forced end first
// checks that the pid still names the process of the listing (same name and
// start time): a Steam that has ended counts as stopped, and a program that
// got its pid since is never touched. True when none of them is left.
bool end_steam_processes(const std::vector<os::ProcessInfo>& listing, const RestartTimings& timings);

// Those of `pids` that still run, in the same order.
std::vector<os::ProcessId> still_running(const std::vector<os::ProcessId>& pids);

// Starts steam.exe from the Steam folder, without waiting, when no Steam
// process runs. An empty `location` names no program (start fails as "not
// found"); steam.exe is never looked up in PATH.
void start_steam_if_stopped(const SteamSettings& settings);

// When Steam runs: asks it to shut down ("steam.exe -shutdown"), waits for it
// up to shutdown_wait, and ends what is left by force. Ends with "Steam is
// stopped" only when no Steam process is left: a process still there after
// kill_attempts forced ends gets "Could not stop steam process {}, giving up"
// instead.
void stop_steam_if_running(const SteamSettings& settings, const RestartTimings& timings = {});

}  // namespace kelpo
