// Processes: listing the running ones, starting programs, ending one by force.
//
// Programs are started by path, never through a shell. A bare program name
// without a folder ("powershell", "steam.exe") is looked up in the folders of
// PATH (on Windows with the extensions of PATHEXT), never in the working
// directory, so a file dropped into the working directory cannot stand in for
// a system program. Children get only the standard streams the call names:
// no other open file or handle of ours, such as the single-instance lock file,
// is inherited, so a child that outlives us never keeps our lock.
//
// Every function may be called from any thread; none keeps state between
// calls. Failures to start a program are std::error_code values so that
// callers can print them in plain form (os_error_text) or detailed form
// (os_error_debug); a program that does not exist is the "not found" error,
// reported at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace kelpo::os {

class CancelSignal;

using ProcessId = std::uint32_t;

struct ProcessInfo {
  ProcessId pid = 0;
  // The executable's file name as UTF-8 (lossy), such as "steam.exe". On Linux
  // the kernel's command name, completed from the program path when the kernel
  // cut it at 15 bytes.
  std::string name;
  // When the process started, in the system's own unit (Linux: clock ticks
  // since boot; Windows: the creation FILETIME). With the pid it tells one
  // process from a later one that got the same pid; only compared, never
  // shown. 0 when the system would not tell.
  std::uint64_t start_time = 0;

  bool operator==(const ProcessInfo&) const = default;
};

// How a finished program ended.
struct ExitStatus {
  std::optional<std::int64_t> code;  // its exit code, when it exited by itself
  std::optional<int> signal;         // POSIX: the signal that ended it
  bool timed_out = false;            // the wait's time ran out and we ended it

  bool success() const { return code == 0; }
  // "exit code: 1"; a code whose top bit (of 32) is set is shown in
  // hexadecimal, as Windows status codes are: "exit code: 0xc0000005".
  // "signal: 9 (SIGKILL)"; "timed out".
  std::string text() const;
};

// The running processes, in the system's listing order. Processes that have
// ended but were not yet collected by their parent (zombies) are left out.
// A process that vanishes while it is being listed is left out too.
std::vector<ProcessInfo> list_processes();

// True while the process `pid` exists and has not ended (a zombie has ended).
bool process_is_running(ProcessId pid);

// Ends the process `pid` at once (SIGKILL, TerminateProcess). Succeeds when
// the request was delivered; the process may take a moment to disappear.
std::expected<void, std::error_code> kill_process(ProcessId pid);

// A fresh look at one process: its pid, name and start time as
// list_processes gives them; nullopt when it has ended or cannot be seen.
std::optional<ProcessInfo> find_process(ProcessId pid);

// Ends `process` at once, but only while its pid still names that very
// process: same name and same start time as `process` holds. A pid that
// has meanwhile been given to another process is never touched. The check
// and the end act on one handle of the process (a pidfd on Linux, a process
// handle on Windows), so the pid cannot change hands between them. Fails
// with std::errc::no_such_process when the process has ended or its pid now
// names another one, else with the system's error.
std::expected<void, std::error_code> kill_process_if_same(const ProcessInfo& process);

// The absolute path of the program `name` as a bare name would be found: the
// first match in the folders of PATH (on Windows each PATHEXT extension is
// tried when `name` has none). A `name` with a folder part is returned as it
// is, made absolute. nullopt when nothing is found.
std::optional<std::filesystem::path> find_program(std::string_view name);

struct StartOptions {
  // Windows: start without a console window (CREATE_NO_WINDOW).
  bool no_window = false;
  // Bound on the wait of run_and_wait and run_captured. When it runs out the
  // program is ended by force and the result is ExitStatus{.timed_out = true}.
  std::optional<std::chrono::milliseconds> timeout;
};

// Starts `program` with `arguments` and the console's standard streams and
// does not wait for it; it keeps running after we exit and is never left as a
// zombie. Fails when the program cannot be started.
std::expected<void, std::error_code> spawn_detached(const std::filesystem::path& program,
                                                    const std::vector<std::string>& arguments,
                                                    const StartOptions& options = {});

// Starts `program` with the console's standard streams and waits until it ends
// (or the timeout runs out). Fails when it cannot be started.
std::expected<ExitStatus, std::error_code> run_and_wait(const std::filesystem::path& program,
                                                        const std::vector<std::string>& arguments,
                                                        const StartOptions& options = {});

struct CapturedOutput {
  ExitStatus status;
  std::string standard_output;  // raw bytes
  std::string standard_error;   // raw bytes
};

// Starts `program` with no input (an empty stream), reads its standard output
// and standard error at the same time until both end (a program that fills
// one pipe while we wait on the other never deadlocks), then collects its exit
// status. Fails when it cannot be started.
std::expected<CapturedOutput, std::error_code> run_captured(
    const std::filesystem::path& program, const std::vector<std::string>& arguments,
    const StartOptions& options = {});

// The bounds of run_bounded: a program that works on data from outside (an
// SVG a server sent) may take any time or memory, so it runs inside walls.
struct ProcessBounds {
  // From the start: past it the program is ended by force.
  std::chrono::milliseconds deadline{2000};
  // The most memory the program may take, in bytes (0: no ceiling). Linux:
  // its address space (RLIMIT_AS, set between fork and exec, so the program
  // itself counts); Windows: the committed memory of a job object holding
  // it. Past it the program's allocations fail; it ends as it handles that.
  // On Windows the program's committed memory is also looked at every 50 ms
  // and past the ceiling it is ended by force (MemoryCeiling): Wine keeps the
  // job's limit but does not enforce it.
  std::uint64_t memory_bytes = 0;
  // The most standard output kept; more ends the program by force.
  std::size_t output_bytes = 1 << 20;
  // Flipped from another thread, it ends the program by force. May be null.
  const CancelSignal* cancel = nullptr;
};

// How a bounded run ended.
enum class BoundedEnd {
  Exited,        // by itself: see the exit status
  TimedOut,      // ended by force at the deadline
  OutputTooLong, // ended by force when it wrote more than output_bytes
  Cancelled,     // ended by force when the cancel signal was flipped
  MemoryCeiling, // ended by force when its memory passed memory_bytes (Windows only, see ProcessBounds)
};

struct BoundedOutput {
  BoundedEnd end = BoundedEnd::Exited;
  ExitStatus status;            // how the program ended (for Exited)
  std::string standard_output;  // raw bytes, at most output_bytes (more with OutputTooLong)
};

// Starts `program` with `input` on its standard input, reads its standard
// output while the input is written (neither side can block the other), and
// waits until it ends, or until a bound of `bounds` ends it by force; a
// program ended by force has ended when this returns (it is never left
// running). Its standard error is discarded. The program dies with us: on
// Linux through PR_SET_PDEATHSIG, which fires when the thread that called
// this ends, and this call holds that thread until the program has ended; on
// Windows through the job object, which ends it when our handle closes.
// Fails when the program cannot be started, the bounds cannot be set up (a
// cancel signal without its system object, a job object refused) or a wait
// fails.
std::expected<BoundedOutput, std::error_code> run_bounded(const std::filesystem::path& program,
                                                          const std::vector<std::string>& arguments,
                                                          std::span<const std::uint8_t> input,
                                                          const ProcessBounds& bounds);

}  // namespace kelpo::os
