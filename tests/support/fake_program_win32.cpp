// A small Windows program that the tests start in place of real ones (Steam,
// a second Kelpo). What it does is chosen by its first argument, or, when it
// runs under the name steam.exe, by the file "mode" beside it:
//   print <args...>       writes "[arg]" for each argument, then copies its
//                         standard input to standard output; exit code 0
//   noisy                 1 MiB of 'e' on standard error, then 1 MiB of 'o'
//                         on standard output; exit code 3
//   run <pid file>        writes its process id and a newline to the file,
//                         then runs until it is ended
//   lock <file>           exit code 0 when it can take the exclusive lock on
//                         the file, 1 when the lock is held elsewhere, 2 when
//                         the file cannot be opened
//   exit <code>           ends with that exit code
// As steam.exe: "-shutdown" acts as "mode" says (quit: ends the steam.exe
// whose id is in "pid" and exits 0; refuse: exit code 1; anything else: exit
// code 0 and nothing else), and no argument or "run" runs it, recording its
// id in "pid".
// As powershell.exe (put where Windows keeps PowerShell): records its
// arguments in "arguments" (UTF-8, one NUL after each), fails unless they are
// exactly "/c" and the text of "expected-script" ("bad arguments", exit code
// 90; "script differs", exit code 91), then writes the bytes of "stdout" and
// "stderr" to its outputs and exits with the number in "status". When a file
// "hang" is beside it, it instead starts itself as "run grandchild-pid" with
// its own standard output and error, which that program holds until it is
// ended, and then runs until it is ended too. "run <pid file>" acts as above
// under this name too.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::wstring folder_of_program() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring text(path, n);
  return text.substr(0, text.find_last_of(L"\\/") + 1);
}

std::wstring name_of_program() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring text(path, n);
  return text.substr(text.find_last_of(L"\\/") + 1);
}

std::string read_text(const std::wstring& path) {
  std::ifstream in{std::filesystem::path(path)};
  std::stringstream text;
  text << in.rdbuf();
  std::string out = text.str();
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
  return out;
}

void write_all(HANDLE out, const std::string& bytes) {
  DWORD written = 0;
  for (size_t done = 0; done < bytes.size(); done += written) {
    if (!WriteFile(out, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written,
                   nullptr)) {
      return;
    }
  }
}

[[noreturn]] void run_forever(const std::wstring& pid_file) {
  {
    std::ofstream out{std::filesystem::path(pid_file + L".tmp")};
    out << GetCurrentProcessId() << "\n";
  }
  MoveFileExW((pid_file + L".tmp").c_str(), pid_file.c_str(), MOVEFILE_REPLACE_EXISTING);
  for (;;) Sleep(50);
}

std::string utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size > 0 ? size - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

std::string read_bytes(const std::wstring& path) {
  std::ifstream in{std::filesystem::path(path), std::ios::binary};
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Starts this program as "run {pid file}" with our standard streams.
void start_holder_of_our_outputs(const std::wstring& pid_file) {
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(self, n) + L"\" run \"" + pid_file + L"\"";
  STARTUPINFOW info{};
  info.cb = sizeof info;
  info.dwFlags = STARTF_USESTDHANDLES;
  info.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  info.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  info.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &info,
                     &process)) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
}

int powershell(int argc, wchar_t** argv) {
  if (argc == 3 && std::wcscmp(argv[1], L"run") == 0) run_forever(argv[2]);
  const std::wstring here = folder_of_program();
  std::string arguments;
  for (int i = 1; i < argc; ++i) arguments += utf8(argv[i]) + '\0';
  {
    std::ofstream out{std::filesystem::path(here + L"arguments"), std::ios::binary};
    out << arguments;
  }
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (argc != 3 || std::wcscmp(argv[1], L"/c") != 0) {
    write_all(err, "bad arguments\n");
    return 90;
  }
  if (utf8(argv[2]) != read_bytes(here + L"expected-script")) {
    write_all(err, "script differs\n");
    return 91;
  }
  if (GetFileAttributesW((here + L"hang").c_str()) != INVALID_FILE_ATTRIBUTES) {
    start_holder_of_our_outputs(here + L"grandchild-pid");
    for (;;) Sleep(50);
  }
  write_all(GetStdHandle(STD_OUTPUT_HANDLE), read_bytes(here + L"stdout"));
  write_all(err, read_bytes(here + L"stderr"));
  return std::atoi(read_text(here + L"status").c_str());
}

int steam(int argc, wchar_t** argv) {
  const std::wstring here = folder_of_program();
  if (argc > 1 && std::wcscmp(argv[1], L"-shutdown") == 0) {
    const std::string mode = read_text(here + L"mode");
    if (mode == "refuse") return 1;
    if (mode == "quit") {
      const DWORD pid = static_cast<DWORD>(std::strtoul(read_text(here + L"pid").c_str(), nullptr, 10));
      HANDLE running = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
      if (running != nullptr) {
        TerminateProcess(running, 0);
        CloseHandle(running);
      }
    }
    return 0;
  }
  run_forever(here + L"pid");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (_wcsicmp(name_of_program().c_str(), L"steam.exe") == 0) return steam(argc, argv);
  if (_wcsicmp(name_of_program().c_str(), L"powershell.exe") == 0) return powershell(argc, argv);
  if (argc < 2) return 64;
  const std::wstring command = argv[1];
  if (command == L"print") {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    for (int i = 2; i < argc; ++i) write_all(out, "[" + utf8(argv[i]) + "]");
    char buffer[4096];
    DWORD read = 0;
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    while (in != nullptr && ReadFile(in, buffer, sizeof buffer, &read, nullptr) && read > 0) {
      write_all(out, std::string(buffer, read));
    }
    return 0;
  }
  if (command == L"noisy") {
    write_all(GetStdHandle(STD_ERROR_HANDLE), std::string(1 << 20, 'e'));
    write_all(GetStdHandle(STD_OUTPUT_HANDLE), std::string(1 << 20, 'o'));
    return 3;
  }
  if (command == L"run" && argc > 2) run_forever(argv[2]);
  if (command == L"lock" && argc > 2) {
    HANDLE file = CreateFileW(argv[2], GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 2;
    OVERLAPPED whole{};
    const BOOL locked = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                                   MAXDWORD, MAXDWORD, &whole);
    CloseHandle(file);
    return locked ? 0 : 1;
  }
  if (command == L"exit" && argc > 2) return _wtoi(argv[2]);
  return 64;
}
