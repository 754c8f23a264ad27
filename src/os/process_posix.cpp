#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <thread>
#include <utility>

#include "core/text.h"
#include "os/cancel_signal.h"
#include "os/process.h"

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace kelpo::os {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::error_code errno_code(int error = errno) {
  return std::error_code(error, std::system_category());
}

// Closes a descriptor on scope exit.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    reset();
    fd_ = std::exchange(other.fd_, -1);
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read;
  Fd write;
};

std::expected<Pipe, std::error_code> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(errno_code());
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

// The whole content of a small /proc file; nullopt when it cannot be read.
std::optional<std::string> read_small_file(const std::string& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

struct ProcStat {
  char state = '?';
  std::string command_name;
  std::uint64_t start_time = 0;  // clock ticks after boot
};

// The 22nd field of /proc/<pid>/stat (the 20th after the name), in clock
// ticks after boot; 0 when it cannot be read.
std::uint64_t start_time_field(std::string_view after_name) {
  constexpr int kFieldsBefore = 19;  // state, ppid, ..., itrealvalue
  for (int i = 0; i < kFieldsBefore; ++i) {
    const size_t blank = after_name.find(' ');
    if (blank == std::string_view::npos) return 0;
    after_name.remove_prefix(blank + 1);
  }
  return std::strtoull(std::string(after_name.substr(0, after_name.find(' '))).c_str(), nullptr, 10);
}

// /proc/<pid>/stat is "pid (name) S ..."; the name may itself hold blanks
// and parentheses, so it ends at the last ')'.
std::optional<ProcStat> read_proc_stat(ProcessId pid) {
  auto stat = read_small_file("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return std::nullopt;
  const size_t open = stat->find('(');
  const size_t close = stat->rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open ||
      close + 2 >= stat->size()) {
    return std::nullopt;
  }
  return ProcStat{(*stat)[close + 2], stat->substr(open + 1, close - open - 1),
                  start_time_field(std::string_view(*stat).substr(close + 2))};
}

bool has_ended(char state) { return state == 'Z' || state == 'X' || state == 'x'; }

std::string_view base_name(std::string_view path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// The kernel keeps only the first 15 bytes of a command name; the full name
// is then taken from the program path or the first arguments (Wine shows the
// Windows program there) when one of them starts with the cut name.
std::string full_name(ProcessId pid, std::string name) {
  constexpr size_t kKernelNameLimit = 15;
  if (name.size() < kKernelNameLimit) return name;
  const std::string base = "/proc/" + std::to_string(pid);
  std::vector<std::string> candidates;
  if (auto cmdline = read_small_file(base + "/cmdline")) {
    std::string_view rest = *cmdline;
    for (int i = 0; i < 2 && !rest.empty(); ++i) {
      const size_t end = rest.find('\0');
      candidates.emplace_back(base_name(rest.substr(0, end)));
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }
  char target[PATH_MAX];
  const ssize_t length = ::readlink((base + "/exe").c_str(), target, sizeof target);
  if (length > 0) candidates.emplace_back(base_name(std::string_view(target, size_t(length))));
  for (const auto& candidate : candidates) {
    if (candidate.size() > name.size() && candidate.starts_with(name)) return candidate;
  }
  return name;
}

// What execv needs, prepared before fork (the child may not allocate).
struct ExecPlan {
  std::string program;
  std::vector<std::string> arguments;
  std::vector<char*> argv;
  int max_fd = 1024;
};

std::expected<ExecPlan, std::error_code> plan_exec(const fs::path& program,
                                                   const std::vector<std::string>& arguments) {
  ExecPlan plan;
  if (program.has_parent_path()) {
    plan.program = program.native();
  } else {
    auto found = find_program(program.native());
    if (!found) return std::unexpected(errno_code(ENOENT));
    plan.program = found->native();
  }
  plan.arguments.reserve(arguments.size() + 1);
  plan.arguments.push_back(plan.program);
  plan.arguments.insert(plan.arguments.end(), arguments.begin(), arguments.end());
  for (auto& argument : plan.arguments) plan.argv.push_back(argument.data());
  plan.argv.push_back(nullptr);
  const long open_max = ::sysconf(_SC_OPEN_MAX);
  plan.max_fd = open_max > 0 ? static_cast<int>(std::min<long>(open_max, 1 << 16)) : 1024;
  return plan;
}

[[noreturn]] void report_and_exit(int error_pipe, int error) {
  ssize_t ignored = ::write(error_pipe, &error, sizeof error);
  (void)ignored;
  ::_exit(127);
}

// Puts `fd` on standard stream `target` so that it survives exec.
bool put_on(int fd, int target) {
  if (fd < 0) return true;  // keep ours
  if (fd == target) return ::fcntl(fd, F_SETFD, 0) == 0;
  return ::dup2(fd, target) >= 0;
}

// What a bounded child gets before exec, set up in the parent.
struct ChildWalls {
  rlim_t memory_bytes = 0;  // 0: no ceiling
  pid_t parent = 0;         // set: the child dies with it
};

// Runs in the forked child: only async-signal-safe calls from here on.
[[noreturn]] void exec_child(const ExecPlan& plan, int in, int out, int err, int error_pipe,
                             bool new_session, const ChildWalls& walls = {}) {
  if (walls.parent != 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died before the line above took effect.
    if (::getppid() != walls.parent) ::_exit(127);
  }
  if (walls.memory_bytes != 0) {
    const rlimit memory{walls.memory_bytes, walls.memory_bytes};
    // A child that crashes when its allocations fail must not spend its
    // time writing a core file.
    const rlimit no_core{0, 0};
    if (::setrlimit(RLIMIT_AS, &memory) != 0 || ::setrlimit(RLIMIT_CORE, &no_core) != 0) {
      report_and_exit(error_pipe, errno);
    }
  }
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &default_action, nullptr);
  if (new_session) ::setsid();  // a Ctrl+C in our terminal must not end it
  if (!put_on(in, 0) || !put_on(out, 1) || !put_on(err, 2)) report_and_exit(error_pipe, errno);
  // No descriptor of ours (the lock file above all) may reach the program.
  if (::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = 3; fd < plan.max_fd; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  ::execv(plan.program.c_str(), plan.argv.data());
  report_and_exit(error_pipe, errno);
}

// Starts the program; with `detached` through an intermediate child that
// exits at once, so the program is adopted by init and never left a zombie.
// Returns the child's pid (0 when detached).
std::expected<pid_t, std::error_code> start(const ExecPlan& plan, int in, int out, int err,
                                            bool detached, const ChildWalls& walls = {}) {
  auto status_pipe = make_pipe();
  if (!status_pipe) return std::unexpected(status_pipe.error());
  const int error_pipe = status_pipe->write.get();
  const pid_t pid = ::fork();
  if (pid < 0) return std::unexpected(errno_code());
  if (pid == 0) {
    if (!detached) exec_child(plan, in, out, err, error_pipe, false, walls);
    const pid_t grandchild = ::fork();
    if (grandchild < 0) report_and_exit(error_pipe, errno);
    if (grandchild == 0) exec_child(plan, in, out, err, error_pipe, true);
    ::_exit(0);
  }
  status_pipe->write.reset();
  if (detached) {
    int ignored = 0;
    while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
  }
  // The pipe closes without data once exec succeeded; otherwise it carries errno.
  int child_error = 0;
  ssize_t n;
  do {
    n = ::read(status_pipe->read.get(), &child_error, sizeof child_error);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof child_error)) {
    if (!detached) {
      int ignored = 0;
      while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
      }
    }
    return std::unexpected(errno_code(child_error));
  }
  return detached ? 0 : pid;
}

ExitStatus timed_out_status() {
  ExitStatus status;
  status.timed_out = true;
  return status;
}

ExitStatus status_from(int raw) {
  ExitStatus status;
  if (WIFEXITED(raw)) status.code = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) status.signal = WTERMSIG(raw);
  return status;
}

void kill_and_reap(pid_t pid) {
  ::kill(pid, SIGKILL);
  int ignored = 0;
  while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
  }
}

std::optional<Clock::time_point> deadline_of(const StartOptions& options) {
  if (!options.timeout) return std::nullopt;
  return Clock::now() + *options.timeout;
}

std::expected<ExitStatus, std::error_code> wait_child(pid_t pid,
                                                      std::optional<Clock::time_point> deadline) {
  for (;;) {
    int raw = 0;
    const pid_t done = ::waitpid(pid, &raw, deadline ? WNOHANG : 0);
    if (done == pid) return status_from(raw);
    if (done < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno_code());
    }
    const auto now = Clock::now();
    if (now >= *deadline) {
      kill_and_reap(pid);
      return timed_out_status();
    }
    std::this_thread::sleep_for(
        std::min<Clock::duration>(*deadline - now, std::chrono::milliseconds(10)));
  }
}

// Milliseconds left until `deadline`, for poll.
int poll_ms_until(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
}

// Waits for a child whose output has ended, until the deadline or the
// cancel signal; ends it by force when either comes first.
std::expected<BoundedOutput, std::error_code> wait_bounded(pid_t pid, Clock::time_point deadline,
                                                           const CancelSignal* cancel,
                                                           BoundedOutput output) {
  for (;;) {
    int raw = 0;
    const pid_t done = ::waitpid(pid, &raw, WNOHANG);
    if (done == pid) {
      output.status = status_from(raw);
      return output;
    }
    if (done < 0 && errno != EINTR) {
      const auto error = errno_code();
      kill_and_reap(pid);
      return std::unexpected(error);
    }
    const bool cancelled = cancel != nullptr && cancel->cancelled();
    if (cancelled || Clock::now() >= deadline) {
      kill_and_reap(pid);
      output.end = cancelled ? BoundedEnd::Cancelled : BoundedEnd::TimedOut;
      return output;
    }
    // A child whose output has ended exits at once as a rule; these short
    // waits end early when the signal is flipped.
    pollfd watched{cancel != nullptr ? cancel->native() : -1, POLLIN, 0};
    ::poll(&watched, 1, std::min(poll_ms_until(deadline), 2));
  }
}

}  // namespace

std::vector<ProcessInfo> list_processes() {
  std::vector<ProcessInfo> processes;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return processes;
  while (const dirent* entry = ::readdir(proc)) {
    const std::string_view name = entry->d_name;
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) {
          return c >= '0' && c <= '9';
        })) {
      continue;
    }
    const unsigned long long number = std::strtoull(entry->d_name, nullptr, 10);
    if (number == 0 || number > UINT32_MAX) continue;
    const auto pid = static_cast<ProcessId>(number);
    auto stat = read_proc_stat(pid);  // gone meanwhile: left out
    if (!stat || has_ended(stat->state)) continue;
    processes.push_back(ProcessInfo{pid, lossy_utf8(full_name(pid, stat->command_name)), stat->start_time});
  }
  ::closedir(proc);
  return processes;
}

bool process_is_running(ProcessId pid) {
  if (pid == 0) return false;
  auto stat = read_proc_stat(pid);
  return stat && !has_ended(stat->state);
}

std::expected<void, std::error_code> kill_process(ProcessId pid) {
  // 0 and numbers beyond INT_MAX would name process groups or every process.
  if (pid == 0 || pid > static_cast<ProcessId>(INT_MAX)) {
    return std::unexpected(errno_code(ESRCH));
  }
  if (::kill(static_cast<pid_t>(pid), SIGKILL) != 0) return std::unexpected(errno_code());
  return {};
}

std::optional<ProcessInfo> find_process(ProcessId pid) {
  if (pid == 0) return std::nullopt;
  auto stat = read_proc_stat(pid);
  if (!stat || has_ended(stat->state)) return std::nullopt;
  return ProcessInfo{pid, lossy_utf8(full_name(pid, stat->command_name)), stat->start_time};
}

std::expected<void, std::error_code> kill_process_if_same(const ProcessInfo& process) {
  const ProcessId pid = process.pid;
  if (pid == 0 || pid > static_cast<ProcessId>(INT_MAX)) return std::unexpected(errno_code(ESRCH));
#ifdef SYS_pidfd_open
  // The pidfd pins the process: once it is open, the pid may be reused but
  // the descriptor still names the process we checked.
  Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)));
  // ENOSYS and EPERM: an old kernel, or a sandbox that filters the call.
  if (pidfd.get() < 0 && errno != ENOSYS && errno != EPERM) return std::unexpected(errno_code());
#else
  Fd pidfd;
#endif
  const std::optional<ProcessInfo> now = find_process(pid);
  if (!now || now->name != process.name || now->start_time != process.start_time) {
    return std::unexpected(errno_code(ESRCH));
  }
#ifdef SYS_pidfd_send_signal
  if (pidfd.get() >= 0) {
    if (::syscall(SYS_pidfd_send_signal, pidfd.get(), SIGKILL, nullptr, 0) != 0) {
      return std::unexpected(errno_code());
    }
    return {};
  }
#endif
  // A kernel without pidfds (before 5.3): the window between the check and
  // the signal is as short as it can be made.
  if (::kill(static_cast<pid_t>(pid), SIGKILL) != 0) return std::unexpected(errno_code());
  return {};
}

std::optional<fs::path> find_program(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos) {
    std::error_code error;
    auto absolute = fs::absolute(fs::path(name), error);
    if (error) return std::nullopt;
    return absolute;
  }
  const char* path_variable = std::getenv("PATH");
  std::string_view folders = path_variable != nullptr ? path_variable : "/usr/local/bin:/usr/bin:/bin";
  for (;;) {
    const size_t cut = folders.find(':');
    const std::string_view folder = folders.substr(0, cut);
    // An empty entry means the working directory, which is never searched.
    if (!folder.empty() && folder.front() == '/') {
      const std::string candidate = std::string(folder) + "/" + std::string(name);
      struct stat info {};
      if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0) {
        return fs::path(candidate);
      }
    }
    if (cut == std::string_view::npos) break;
    folders.remove_prefix(cut + 1);
  }
  return std::nullopt;
}

std::expected<void, std::error_code> spawn_detached(const fs::path& program,
                                                    const std::vector<std::string>& arguments,
                                                    const StartOptions&) {
  auto plan = plan_exec(program, arguments);
  if (!plan) return std::unexpected(plan.error());
  auto started = start(*plan, -1, -1, -1, /*detached=*/true);
  if (!started) return std::unexpected(started.error());
  return {};
}

std::expected<ExitStatus, std::error_code> run_and_wait(const fs::path& program,
                                                        const std::vector<std::string>& arguments,
                                                        const StartOptions& options) {
  auto plan = plan_exec(program, arguments);
  if (!plan) return std::unexpected(plan.error());
  auto pid = start(*plan, -1, -1, -1, /*detached=*/false);
  if (!pid) return std::unexpected(pid.error());
  return wait_child(*pid, deadline_of(options));
}

std::expected<CapturedOutput, std::error_code> run_captured(
    const fs::path& program, const std::vector<std::string>& arguments,
    const StartOptions& options) {
  auto plan = plan_exec(program, arguments);
  if (!plan) return std::unexpected(plan.error());
  Fd no_input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (no_input.get() < 0) return std::unexpected(errno_code());
  auto out_pipe = make_pipe();
  if (!out_pipe) return std::unexpected(out_pipe.error());
  auto err_pipe = make_pipe();
  if (!err_pipe) return std::unexpected(err_pipe.error());
  auto pid = start(*plan, no_input.get(), out_pipe->write.get(), err_pipe->write.get(), false);
  // Our copies of the child's ends must go, or the reads below never see the end.
  no_input.reset();
  out_pipe->write.reset();
  err_pipe->write.reset();
  if (!pid) return std::unexpected(pid.error());

  const auto deadline = deadline_of(options);
  CapturedOutput captured;
  std::string* sinks[2] = {&captured.standard_output, &captured.standard_error};
  Fd* sources[2] = {&out_pipe->read, &err_pipe->read};
  std::vector<char> buffer(1 << 16);
  // Both pipes are drained together: a program that fills one while we wait
  // on the other would otherwise block forever.
  while (sources[0]->get() >= 0 || sources[1]->get() >= 0) {
    pollfd watched[2];
    for (int i = 0; i < 2; ++i) watched[i] = pollfd{sources[i]->get(), POLLIN, 0};
    int wait_ms = -1;
    if (deadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
      wait_ms = static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
    }
    const int ready = ::poll(watched, 2, wait_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      const auto error = errno_code();
      kill_and_reap(*pid);
      return std::unexpected(error);
    }
    if (ready == 0) {  // the time is up
      kill_and_reap(*pid);
      captured.status = timed_out_status();
      return captured;
    }
    for (int i = 0; i < 2; ++i) {
      if (watched[i].fd < 0 || watched[i].revents == 0) continue;
      const ssize_t n = ::read(watched[i].fd, buffer.data(), buffer.size());
      if (n > 0) {
        sinks[i]->append(buffer.data(), static_cast<size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        sources[i]->reset();
      }
    }
  }
  auto status = wait_child(*pid, deadline);
  if (!status) return std::unexpected(status.error());
  captured.status = *status;
  return captured;
}

std::expected<BoundedOutput, std::error_code> run_bounded(const fs::path& program,
                                                          const std::vector<std::string>& arguments,
                                                          std::span<const std::uint8_t> input,
                                                          const ProcessBounds& bounds) {
  const auto deadline = Clock::now() + bounds.deadline;
  const CancelSignal* cancel = bounds.cancel;
  if (cancel != nullptr && !cancel->valid()) return std::unexpected(errno_code(EBADF));
  auto plan = plan_exec(program, arguments);
  if (!plan) return std::unexpected(plan.error());
  // The input goes through a socket rather than a pipe: send() with
  // MSG_NOSIGNAL reports a reader that went away as EPIPE, where a pipe
  // would raise SIGPIPE and end us.
  int sockets[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return std::unexpected(errno_code());
  Fd input_ours(sockets[0]), input_theirs(sockets[1]);
  ::shutdown(input_theirs.get(), SHUT_WR);
  if (::fcntl(input_ours.get(), F_SETFL, O_NONBLOCK) != 0) return std::unexpected(errno_code());
  auto out_pipe = make_pipe();
  if (!out_pipe) return std::unexpected(out_pipe.error());
  Fd no_error(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  if (no_error.get() < 0) return std::unexpected(errno_code());
  ChildWalls walls;
  walls.memory_bytes = static_cast<rlim_t>(bounds.memory_bytes);
  walls.parent = ::getpid();
  auto pid = start(*plan, input_theirs.get(), out_pipe->write.get(), no_error.get(), false, walls);
  // Our copies of the child's ends must go, or the reads below never see the end.
  input_theirs.reset();
  out_pipe->write.reset();
  no_error.reset();
  if (!pid) return std::unexpected(pid.error());

  BoundedOutput output;
  auto end_by_force = [&](BoundedEnd end) {
    kill_and_reap(*pid);
    output.end = end;
    return output;
  };
  std::size_t written = 0;
  if (input.empty()) input_ours.reset();
  std::vector<char> buffer(1 << 16);
  while (out_pipe->read.get() >= 0) {
    if (cancel != nullptr && cancel->cancelled()) return end_by_force(BoundedEnd::Cancelled);
    pollfd watched[3] = {{input_ours.get(), POLLOUT, 0},
                         {out_pipe->read.get(), POLLIN, 0},
                         {cancel != nullptr ? cancel->native() : -1, POLLIN, 0}};
    const int ready = ::poll(watched, 3, poll_ms_until(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      const auto error = errno_code();
      kill_and_reap(*pid);
      return std::unexpected(error);
    }
    if (ready == 0) return end_by_force(BoundedEnd::TimedOut);
    if (watched[2].revents != 0) return end_by_force(BoundedEnd::Cancelled);
    if (watched[0].revents != 0) {
      const ssize_t n = ::send(input_ours.get(), input.data() + written,
                               std::min<std::size_t>(input.size() - written, 1 << 16), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) written += static_cast<std::size_t>(n);
      // A child that stops reading does not want the rest.
      if ((n < 0 && errno != EINTR && errno != EAGAIN) || written == input.size()) input_ours.reset();
    }
    if (watched[1].revents != 0) {
      const ssize_t n = ::read(out_pipe->read.get(), buffer.data(), buffer.size());
      if (n > 0) {
        output.standard_output.append(buffer.data(), static_cast<std::size_t>(n));
        if (output.standard_output.size() > bounds.output_bytes) return end_by_force(BoundedEnd::OutputTooLong);
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        out_pipe->read.reset();
      }
    }
  }
  input_ours.reset();
  return wait_bounded(*pid, deadline, cancel, std::move(output));
}

}  // namespace kelpo::os
