#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "os/cancel_signal.h"
#include "os/environment.h"
#include "os/process.h"
#include "os/win32_text.h"

namespace kelpo::os {
namespace {

namespace fs = std::filesystem;

// Closes a handle on scope exit.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    reset();
    handle_ = std::exchange(other.handle_, nullptr);
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  HANDLE get() const { return handle_; }
  void reset() {
    if (handle_ != nullptr) CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

// One argument by the rules that the C runtime uses to split a command line.
void append_argument(std::wstring& line, std::wstring_view argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    line += argument;
    return;
  }
  line += L'"';
  for (size_t i = 0;; ++i) {
    size_t backslashes = 0;
    while (i < argument.size() && argument[i] == L'\\') {
      ++i;
      ++backslashes;
    }
    if (i == argument.size()) {
      line.append(backslashes * 2, L'\\');
      break;
    }
    if (argument[i] == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    line += argument[i];
  }
  line += L'"';
}

// An inheritable copy of one of our standard handles, for a child that
// shares our console streams; empty when we have none.
Handle inheritable_copy(DWORD which) {
  HANDLE ours = GetStdHandle(which);
  if (ours == nullptr || ours == INVALID_HANDLE_VALUE) return Handle();
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), ours, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS)) {
    return Handle();
  }
  return Handle(copy);
}

std::expected<fs::path, std::error_code> resolve(const fs::path& program) {
  if (program.has_parent_path()) return program;
  auto found = find_program(win32::narrow_lossy(program.native()));
  if (!found) return std::unexpected(win32::error_from(ERROR_FILE_NOT_FOUND));
  return *found;
}

// Starts the program with the given standard handles (inheritable, or null).
// Only these handles are inherited, whatever else of ours is inheritable.
std::expected<PROCESS_INFORMATION, std::error_code> start(const fs::path& program,
                                                          const std::vector<std::string>& arguments,
                                                          HANDLE in, HANDLE out, HANDLE err,
                                                          DWORD flags) {
  auto resolved = resolve(program);
  if (!resolved) return std::unexpected(resolved.error());
  std::wstring line;
  append_argument(line, resolved->native());
  for (const auto& argument : arguments) {
    line += L' ';
    append_argument(line, win32::widen(argument));
  }

  std::vector<HANDLE> inherited;
  for (HANDLE handle : {in, out, err}) {
    if (handle != nullptr &&
        std::find(inherited.begin(), inherited.end(), handle) == inherited.end()) {
      inherited.push_back(handle);
    }
  }
  STARTUPINFOEXW info{};
  info.StartupInfo.cb = sizeof info;
  info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  info.StartupInfo.hStdInput = in;
  info.StartupInfo.hStdOutput = out;
  info.StartupInfo.hStdError = err;
  std::vector<char> attributes;
  if (!inherited.empty()) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attributes.resize(size);
    info.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    if (!InitializeProcThreadAttributeList(info.lpAttributeList, 1, 0, &size)) {
      return std::unexpected(win32::last_error());
    }
    if (!UpdateProcThreadAttribute(info.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                   inherited.data(), inherited.size() * sizeof(HANDLE), nullptr,
                                   nullptr)) {
      const auto error = win32::last_error();
      DeleteProcThreadAttributeList(info.lpAttributeList);
      return std::unexpected(error);
    }
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessW(resolved->c_str(), line.data(), nullptr, nullptr, !inherited.empty(),
                     flags | CREATE_UNICODE_ENVIRONMENT, nullptr, nullptr,
                     &info.StartupInfo, &process);
  const auto error = win32::last_error();
  if (info.lpAttributeList != nullptr) DeleteProcThreadAttributeList(info.lpAttributeList);
  if (!started) return std::unexpected(error);
  return process;
}

ExitStatus timed_out_status() {
  ExitStatus status;
  status.timed_out = true;
  return status;
}

// Ends a process that has run out of time, and waits until it has.
void end_process(HANDLE process) {
  TerminateProcess(process, 1);
  WaitForSingleObject(process, INFINITE);
}

// Waits for the process (bounded by `timeout`) and collects its exit code.
std::expected<ExitStatus, std::error_code> wait_process(HANDLE process,
                                                        const StartOptions& options) {
  const DWORD wait_ms =
      options.timeout ? static_cast<DWORD>(std::min<long long>(options.timeout->count(),
                                                               INFINITE - 1))
                      : INFINITE;
  const DWORD waited = WaitForSingleObject(process, wait_ms);
  if (waited == WAIT_TIMEOUT) {
    end_process(process);
    return timed_out_status();
  }
  if (waited != WAIT_OBJECT_0) return std::unexpected(win32::last_error());
  DWORD code = 0;
  if (!GetExitCodeProcess(process, &code)) return std::unexpected(win32::last_error());
  ExitStatus status;
  status.code = static_cast<std::int64_t>(code);
  return status;
}

using Clock = std::chrono::steady_clock;

// Milliseconds to wait until `deadline` (none: no limit).
DWORD wait_ms_until(const std::optional<Clock::time_point>& deadline) {
  if (!deadline) return INFINITE;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
  return static_cast<DWORD>(std::clamp<long long>(left.count(), 0, INFINITE - 1));
}

// A pipe between us and a child whose end of ours takes overlapped reads or
// writes, which can be waited on with a deadline and cancelled (CreatePipe
// cannot make one). The child's end is inheritable.
struct OutputPipe {
  Handle read;
  Handle write;
};

struct ChildPipe {
  Handle ours;
  Handle theirs;
};

enum class Flow { FromChild, ToChild };

std::expected<ChildPipe, std::error_code> child_pipe(Flow flow) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  for (unsigned attempt = 0;; ++attempt) {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    const std::wstring name = L"\\\\.\\pipe\\kelpo-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(GetCurrentThreadId()) + L"-" + std::to_wstring(now.QuadPart);
    const bool inbound = flow == Flow::FromChild;
    // The only instance of its name, so the end opened below is ours.
    Handle ours(CreateNamedPipeW(name.c_str(),
                                 (inbound ? PIPE_ACCESS_INBOUND : PIPE_ACCESS_OUTBOUND) | FILE_FLAG_OVERLAPPED |
                                     FILE_FLAG_FIRST_PIPE_INSTANCE,
                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                 inbound ? 0 : 1 << 16, inbound ? 1 << 16 : 0, 0, nullptr));
    if (ours.get() == nullptr) {
      const DWORD error = GetLastError();
      if ((error == ERROR_ACCESS_DENIED || error == ERROR_PIPE_BUSY) && attempt < 16) continue;  // name taken
      return std::unexpected(win32::error_from(error));
    }
    Handle theirs(CreateFileW(name.c_str(), inbound ? GENERIC_WRITE : GENERIC_READ, 0, &inheritable, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (theirs.get() == nullptr) return std::unexpected(win32::last_error());
    return ChildPipe{std::move(ours), std::move(theirs)};
  }
}

std::expected<OutputPipe, std::error_code> output_pipe() {
  auto pipe = child_pipe(Flow::FromChild);
  if (!pipe) return std::unexpected(pipe.error());
  return OutputPipe{std::move(pipe->ours), std::move(pipe->theirs)};
}

// Reads one output pipe into `sink`, one overlapped read at a time, until
// every writer has closed it, or until the sink holds more than `limit`
// bytes. A read still under way when it is destroyed is cancelled first.
class PipeDrain {
 public:
  PipeDrain(Handle pipe, std::string& sink, std::size_t limit = std::string::npos)
      : pipe_(std::move(pipe)), event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), sink_(sink), limit_(limit) {
    if (event_.get() == nullptr) open_ = false;
  }
  PipeDrain(const PipeDrain&) = delete;
  PipeDrain& operator=(const PipeDrain&) = delete;
  ~PipeDrain() {
    if (!pending_) return;
    // The system writes into buffer_ and overlapped_ until the read is over.
    CancelIoEx(pipe_.get(), &overlapped_);
    DWORD ignored = 0;
    GetOverlappedResult(pipe_.get(), &overlapped_, &ignored, TRUE);
  }

  bool open() const { return open_; }
  // The sink passed its limit; no more is read.
  bool overflowed() const { return sink_.size() > limit_; }
  // Signalled when the read under way has finished.
  HANDLE event() const { return event_.get(); }

  // Starts reads until one has to wait or the pipe has ended.
  void read_next() {
    while (open_ && !pending_ && !overflowed()) {
      overlapped_ = OVERLAPPED{};
      overlapped_.hEvent = event_.get();
      if (ReadFile(pipe_.get(), buffer_.data(), static_cast<DWORD>(buffer_.size()), nullptr, &overlapped_)) {
        take_result();
      } else if (GetLastError() == ERROR_IO_PENDING) {
        pending_ = true;
      } else {
        open_ = false;  // every writer has closed it (or it failed)
      }
    }
  }

  // The read under way has finished (its event is signalled).
  void finished() {
    pending_ = false;
    take_result();
    read_next();
  }

 private:
  void take_result() {
    DWORD read = 0;
    if (!GetOverlappedResult(pipe_.get(), &overlapped_, &read, FALSE)) {
      open_ = false;
      return;
    }
    sink_.append(buffer_.data(), read);
  }

  Handle pipe_;
  Handle event_;
  std::string& sink_;
  std::size_t limit_;
  OVERLAPPED overlapped_{};
  std::vector<char> buffer_ = std::vector<char>(1 << 16);
  bool pending_ = false;
  bool open_ = true;
};

// Writes `bytes` into a child's input pipe, one overlapped write at a time,
// and closes the pipe when all are written or the child stops reading. A
// write still under way when it is destroyed is cancelled first.
class PipeFeed {
 public:
  PipeFeed(Handle pipe, std::span<const std::uint8_t> bytes)
      : pipe_(std::move(pipe)), event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), bytes_(bytes) {
    if (event_.get() == nullptr) pipe_.reset();
  }
  PipeFeed(const PipeFeed&) = delete;
  PipeFeed& operator=(const PipeFeed&) = delete;
  ~PipeFeed() {
    if (!pending_) return;
    CancelIoEx(pipe_.get(), &overlapped_);
    DWORD ignored = 0;
    GetOverlappedResult(pipe_.get(), &overlapped_, &ignored, TRUE);
  }

  bool open() const { return pipe_.get() != nullptr; }
  // Signalled when the write under way has finished.
  HANDLE event() const { return event_.get(); }

  // Starts writes until one has to wait, all is written or the pipe failed.
  void write_next() {
    while (open() && !pending_) {
      if (bytes_.empty()) {
        pipe_.reset();  // the child sees the end of its input
        return;
      }
      overlapped_ = OVERLAPPED{};
      overlapped_.hEvent = event_.get();
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes_.size(), 1 << 16));
      if (WriteFile(pipe_.get(), bytes_.data(), chunk, nullptr, &overlapped_)) {
        take_result();
      } else if (GetLastError() == ERROR_IO_PENDING) {
        pending_ = true;
      } else {
        pipe_.reset();  // the child closed its end
      }
    }
  }

  // The write under way has finished (its event is signalled).
  void finished() {
    pending_ = false;
    take_result();
    write_next();
  }

 private:
  void take_result() {
    DWORD written = 0;
    if (!GetOverlappedResult(pipe_.get(), &overlapped_, &written, FALSE)) {
      pipe_.reset();
      return;
    }
    bytes_ = bytes_.subspan(std::min<std::size_t>(written, bytes_.size()));
  }

  Handle pipe_;
  Handle event_;
  std::span<const std::uint8_t> bytes_;
  OVERLAPPED overlapped_{};
  bool pending_ = false;
};

// The memory a process has committed, in bytes; 0 when the system will not
// tell.
std::uint64_t committed_bytes(HANDLE process) {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  if (!K32GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters)) {
    return 0;
  }
  return std::max<std::uint64_t>(counters.PrivateUsage, counters.PagefileUsage);
}

// How often a bounded child's memory is looked at: the job's limit is the
// bound, this is the backstop where a job's limit is not enforced (Wine).
constexpr DWORD kMemoryWatchMs = 50;

// A job object that ends its processes when our handle closes (so they never
// outlive us), ends a process at its first unhandled exception instead of
// showing the error box, and keeps each process within `memory_bytes` of
// committed memory (0: no ceiling).
std::expected<Handle, std::error_code> bounding_job(std::uint64_t memory_bytes) {
  Handle job(CreateJobObjectW(nullptr, nullptr));
  if (job.get() == nullptr) return std::unexpected(win32::last_error());
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags =
      JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
  if (memory_bytes != 0) {
    limits.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    limits.ProcessMemoryLimit = static_cast<SIZE_T>(memory_bytes);
  }
  if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    return std::unexpected(win32::last_error());
  }
  return job;
}

// The creation time of an open process as one number; 0 when not told.
std::uint64_t start_time_of(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// The executable's file name of an open process, as the process listing
// names it.
std::optional<std::string> image_name_of(HANDLE process) {
  std::wstring path(32768, L'\0');
  DWORD size = static_cast<DWORD>(path.size());
  if (!QueryFullProcessImageNameW(process, 0, path.data(), &size)) return std::nullopt;
  path.resize(size);
  const size_t cut = path.find_last_of(L"\\/");
  return win32::narrow_lossy(cut == std::wstring::npos ? path : path.substr(cut + 1));
}

// What a fresh look at an open process tells; nullopt once it has ended.
std::optional<ProcessInfo> describe(HANDLE process, ProcessId pid) {
  if (WaitForSingleObject(process, 0) != WAIT_TIMEOUT) return std::nullopt;
  std::optional<std::string> name = image_name_of(process);
  if (!name) return std::nullopt;
  return ProcessInfo{pid, std::move(*name), start_time_of(process)};
}

}  // namespace

std::vector<ProcessInfo> list_processes() {
  std::vector<ProcessInfo> processes;
  Handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (snapshot.get() == nullptr) return processes;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    const auto pid = static_cast<ProcessId>(entry.th32ProcessID);
    Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    processes.push_back(ProcessInfo{pid, win32::narrow_lossy(entry.szExeFile),
                                    process.get() != nullptr ? start_time_of(process.get()) : 0});
  }
  return processes;
}

bool process_is_running(ProcessId pid) {
  Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid));
  if (process.get() == nullptr) {
    // A process of another user or with higher rights exists but cannot be opened.
    return GetLastError() == ERROR_ACCESS_DENIED;
  }
  return WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

std::expected<void, std::error_code> kill_process(ProcessId pid) {
  Handle process(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
  if (process.get() == nullptr) return std::unexpected(win32::last_error());
  if (!TerminateProcess(process.get(), 1)) return std::unexpected(win32::last_error());
  return {};
}

std::optional<ProcessInfo> find_process(ProcessId pid) {
  Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid));
  if (process.get() == nullptr) return std::nullopt;
  return describe(process.get(), pid);
}

std::expected<void, std::error_code> kill_process_if_same(const ProcessInfo& expected) {
  // One handle for the check and the end: while it is open the process
  // object stays, so its pid cannot pass to another process in between.
  Handle process(OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE,
                             FALSE, expected.pid));
  if (process.get() == nullptr) {
    if (GetLastError() == ERROR_INVALID_PARAMETER) {
      return std::unexpected(std::make_error_code(std::errc::no_such_process));
    }
    return std::unexpected(win32::last_error());
  }
  const std::optional<ProcessInfo> now = describe(process.get(), expected.pid);
  if (!now || now->name != expected.name || now->start_time != expected.start_time) {
    return std::unexpected(std::make_error_code(std::errc::no_such_process));
  }
  if (!TerminateProcess(process.get(), 1)) return std::unexpected(win32::last_error());
  return {};
}

std::optional<fs::path> find_program(std::string_view name) {
  if (name.empty()) return std::nullopt;
  const fs::path given = fs::path(win32::widen(name));
  if (name.find_first_of("\\/:") != std::string_view::npos) {
    std::error_code error;
    auto absolute = fs::absolute(given, error);
    if (error) return std::nullopt;
    return absolute;
  }
  // The system folders first, as CreateProcess does, then PATH; never the
  // working directory or our own folder.
  std::vector<fs::path> folders;
  wchar_t buffer[MAX_PATH];
  if (UINT n = GetSystemDirectoryW(buffer, MAX_PATH); n > 0 && n < MAX_PATH) {
    folders.emplace_back(std::wstring(buffer, n));
  }
  if (UINT n = GetWindowsDirectoryW(buffer, MAX_PATH); n > 0 && n < MAX_PATH) {
    folders.emplace_back(std::wstring(buffer, n));
  }
  if (auto path = env_var("PATH")) {
    std::string_view rest = *path;
    for (;;) {
      const size_t cut = rest.find(';');
      std::string_view folder = rest.substr(0, cut);
      if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"') {
        folder = folder.substr(1, folder.size() - 2);
      }
      if (!folder.empty()) {
        fs::path candidate(win32::widen(folder));
        if (candidate.is_absolute()) folders.push_back(std::move(candidate));
      }
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 1);
    }
  }
  std::vector<std::wstring> extensions;
  if (given.has_extension()) extensions.emplace_back();
  const std::string path_ext = env_var("PATHEXT").value_or(".COM;.EXE;.BAT;.CMD");
  std::string_view rest = path_ext;
  for (;;) {
    const size_t cut = rest.find(';');
    if (std::string_view extension = rest.substr(0, cut); !extension.empty()) {
      extensions.push_back(win32::widen(extension));
    }
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  for (const auto& folder : folders) {
    for (const auto& extension : extensions) {
      fs::path candidate = folder / given;
      candidate += extension;
      std::error_code error;
      if (fs::is_regular_file(candidate, error)) return candidate;
    }
  }
  return std::nullopt;
}

std::expected<void, std::error_code> spawn_detached(const fs::path& program,
                                                    const std::vector<std::string>& arguments,
                                                    const StartOptions& options) {
  Handle in = inheritable_copy(STD_INPUT_HANDLE);
  Handle out = inheritable_copy(STD_OUTPUT_HANDLE);
  Handle err = inheritable_copy(STD_ERROR_HANDLE);
  const DWORD flags = CREATE_NEW_PROCESS_GROUP | (options.no_window ? CREATE_NO_WINDOW : 0);
  auto process = start(program, arguments, in.get(), out.get(), err.get(), flags);
  if (!process) return std::unexpected(process.error());
  CloseHandle(process->hThread);
  CloseHandle(process->hProcess);
  return {};
}

std::expected<ExitStatus, std::error_code> run_and_wait(const fs::path& program,
                                                        const std::vector<std::string>& arguments,
                                                        const StartOptions& options) {
  Handle in = inheritable_copy(STD_INPUT_HANDLE);
  Handle out = inheritable_copy(STD_OUTPUT_HANDLE);
  Handle err = inheritable_copy(STD_ERROR_HANDLE);
  auto process = start(program, arguments, in.get(), out.get(), err.get(),
                       options.no_window ? CREATE_NO_WINDOW : 0);
  if (!process) return std::unexpected(process.error());
  CloseHandle(process->hThread);
  Handle owned(process->hProcess);
  return wait_process(owned.get(), options);
}

std::expected<CapturedOutput, std::error_code> run_captured(
    const fs::path& program, const std::vector<std::string>& arguments,
    const StartOptions& options) {
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  auto out_pipe = output_pipe();
  if (!out_pipe) return std::unexpected(out_pipe.error());
  auto err_pipe = output_pipe();
  if (!err_pipe) return std::unexpected(err_pipe.error());
  Handle no_input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &inheritable, OPEN_EXISTING, 0, nullptr));
  if (no_input.get() == nullptr) return std::unexpected(win32::last_error());

  auto process = start(program, arguments, no_input.get(), out_pipe->write.get(), err_pipe->write.get(),
                       options.no_window ? CREATE_NO_WINDOW : 0);
  // Our copies of the child's ends must go, or the reads never see the end.
  no_input.reset();
  out_pipe->write.reset();
  err_pipe->write.reset();
  if (!process) return std::unexpected(process.error());
  CloseHandle(process->hThread);
  Handle owned(process->hProcess);

  std::optional<Clock::time_point> deadline;
  if (options.timeout) deadline = Clock::now() + *options.timeout;
  CapturedOutput captured;
  // Both pipes are drained together: a program that fills one while we wait
  // on the other would otherwise block forever. The reads end at the
  // deadline, not only at the pipes' end: a program that the child started
  // may hold them open long after the child has ended, or been ended.
  PipeDrain drains[2] = {{std::move(out_pipe->read), captured.standard_output},
                         {std::move(err_pipe->read), captured.standard_error}};
  for (PipeDrain& drain : drains) drain.read_next();
  while (drains[0].open() || drains[1].open()) {
    HANDLE events[2];
    PipeDrain* waiting[2];
    DWORD count = 0;
    for (PipeDrain& drain : drains) {
      if (!drain.open()) continue;
      events[count] = drain.event();
      waiting[count++] = &drain;
    }
    const DWORD waited = WaitForMultipleObjects(count, events, FALSE, wait_ms_until(deadline));
    if (waited == WAIT_TIMEOUT) {
      end_process(owned.get());
      captured.status = timed_out_status();
      return captured;
    }
    if (waited >= WAIT_OBJECT_0 + count) {
      const auto error = win32::last_error();
      end_process(owned.get());
      return std::unexpected(error);
    }
    waiting[waited - WAIT_OBJECT_0]->finished();
  }
  StartOptions rest = options;
  if (deadline) rest.timeout = std::chrono::milliseconds(wait_ms_until(deadline));
  auto status = wait_process(owned.get(), rest);
  if (!status) return std::unexpected(status.error());
  captured.status = *status;
  return captured;
}

std::expected<BoundedOutput, std::error_code> run_bounded(const fs::path& program,
                                                          const std::vector<std::string>& arguments,
                                                          std::span<const std::uint8_t> input,
                                                          const ProcessBounds& bounds) {
  const Clock::time_point deadline = Clock::now() + bounds.deadline;
  const CancelSignal* cancel = bounds.cancel;
  if (cancel != nullptr && !cancel->valid()) return std::unexpected(win32::error_from(ERROR_INVALID_HANDLE));
  auto job = bounding_job(bounds.memory_bytes);
  if (!job) return std::unexpected(job.error());
  auto in_pipe = child_pipe(Flow::ToChild);
  if (!in_pipe) return std::unexpected(in_pipe.error());
  auto out_pipe = child_pipe(Flow::FromChild);
  if (!out_pipe) return std::unexpected(out_pipe.error());
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle no_error(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                              OPEN_EXISTING, 0, nullptr));
  if (no_error.get() == nullptr) return std::unexpected(win32::last_error());

  // Suspended until it is in the job, so no instruction of it runs unbounded.
  auto process = start(program, arguments, in_pipe->theirs.get(), out_pipe->theirs.get(), no_error.get(),
                       CREATE_NO_WINDOW | CREATE_SUSPENDED);
  // Our copies of the child's ends must go, or the reads never see the end.
  in_pipe->theirs.reset();
  out_pipe->theirs.reset();
  no_error.reset();
  if (!process) return std::unexpected(process.error());
  Handle thread(process->hThread);
  Handle owned(process->hProcess);
  if (!AssignProcessToJobObject(job->get(), owned.get())) {
    const auto error = win32::last_error();
    end_process(owned.get());
    return std::unexpected(error);
  }
  ResumeThread(thread.get());
  thread.reset();

  BoundedOutput output;
  auto end_by_force = [&](BoundedEnd end) {
    TerminateJobObject(job->get(), 1);
    WaitForSingleObject(owned.get(), INFINITE);
    output.end = end;
    return output;
  };
  {
    // Destroyed (pending I/O cancelled) before `output` is handed back.
    PipeDrain drain(std::move(out_pipe->ours), output.standard_output, bounds.output_bytes);
    PipeFeed feed(std::move(in_pipe->ours), input);
    feed.write_next();
    drain.read_next();
    while (drain.open() && !drain.overflowed()) {
      HANDLE events[3];
      enum Source { Drain, Feed, Cancel } sources[3];
      DWORD count = 0;
      events[count] = drain.event();
      sources[count++] = Drain;
      if (feed.open()) {
        events[count] = feed.event();
        sources[count++] = Feed;
      }
      if (cancel != nullptr) {
        events[count] = cancel->native();
        sources[count++] = Cancel;
      }
      const DWORD left = wait_ms_until(deadline);
      const DWORD waited =
          WaitForMultipleObjects(count, events, FALSE, bounds.memory_bytes != 0 ? std::min(left, kMemoryWatchMs) : left);
      if (waited == WAIT_TIMEOUT) {
        if (bounds.memory_bytes != 0 && committed_bytes(owned.get()) > bounds.memory_bytes) {
          return end_by_force(BoundedEnd::MemoryCeiling);
        }
        if (left <= kMemoryWatchMs || bounds.memory_bytes == 0) return end_by_force(BoundedEnd::TimedOut);
        continue;
      }
      if (waited >= WAIT_OBJECT_0 + count) {
        const auto error = win32::last_error();
        end_by_force(BoundedEnd::Exited);
        return std::unexpected(error);
      }
      switch (sources[waited - WAIT_OBJECT_0]) {
        case Drain: drain.finished(); break;
        case Feed: feed.finished(); break;
        case Cancel: return end_by_force(BoundedEnd::Cancelled);
      }
    }
    if (drain.overflowed()) return end_by_force(BoundedEnd::OutputTooLong);
  }
  HANDLE waits[2] = {owned.get(), cancel != nullptr ? cancel->native() : nullptr};
  const DWORD waited = WaitForMultipleObjects(cancel != nullptr ? 2 : 1, waits, FALSE, wait_ms_until(deadline));
  if (waited == WAIT_TIMEOUT) return end_by_force(BoundedEnd::TimedOut);
  if (waited == WAIT_OBJECT_0 + 1) return end_by_force(BoundedEnd::Cancelled);
  if (waited != WAIT_OBJECT_0) {
    const auto error = win32::last_error();
    end_by_force(BoundedEnd::Exited);
    return std::unexpected(error);
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(owned.get(), &code)) return std::unexpected(win32::last_error());
  output.status.code = static_cast<std::int64_t>(code);
  return output;
}

}  // namespace kelpo::os
