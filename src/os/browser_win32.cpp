#include "os/browser.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <string>
#include <system_error>

#include "os/win32_text.h"

namespace kelpo::os {
namespace {

// The shell may hand the address on through COM; the thread needs it set up
// (apartment-threaded, as the shell expects) for the length of the call.
struct ComForThisThread {
  bool ready = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
  ~ComForThisThread() {
    if (ready) CoUninitialize();
  }
};

struct ProcessHandle {
  HANDLE handle = nullptr;
  ~ProcessHandle() {
    if (handle) CloseHandle(handle);
  }
};

}  // namespace

std::expected<void, std::string> open_in_browser(std::string_view address) {
  if (!is_web_address(address)) return std::unexpected("not a web address");
  const std::wstring wide = win32::widen(address);
  ComForThisThread com;
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // The process handle, when the shell starts one for the address; no error
  // box of the shell's own; and the call returns only once the shell is done.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.lpVerb = L"open";
  info.lpFile = wide.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) {
    return std::unexpected(std::system_category().message(static_cast<int>(GetLastError())));
  }
  // A browser that takes the address itself leaves no process behind, or
  // one that runs on. Wine starts winebrowser, which ends at once with a
  // failing code when it found no browser to hand the address to.
  ProcessHandle process{info.hProcess};
  if (!process.handle) return {};
  const auto wait = static_cast<DWORD>(std::chrono::milliseconds(kBrowserOpenerWait).count());
  if (WaitForSingleObject(process.handle, wait) != WAIT_OBJECT_0) return {};
  DWORD code = 0;
  if (!GetExitCodeProcess(process.handle, &code) || code == 0) return {};
  return std::unexpected("the browser could not be started (exit code: " + std::to_string(code) + ")");
}

}  // namespace kelpo::os
