/*
 * Holds registry keys for a test for as long as the object lives. Off Windows, the keys are
 * written to a file, and the variable named KELPO_WINDOWS_REGISTRY is given that file's path. On
 * Windows, the keys are imported into the real registry through regedit. Each set drops the
 * previous import, and the destructor deletes what was imported.
 */
#include "registry_file.h"

#include <stdexcept>
#include <string>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace kelpo::testing {
namespace fs = std::filesystem;

#ifndef _WIN32

ScopedRegistry::ScopedRegistry(fs::path file) : file_(std::move(file)) {
  // Writes an empty RegistryFile, so the file exists before the first set.
  RegistryFile().write(file_);
  variable_.emplace("KELPO_WINDOWS_REGISTRY", file_.string());
}

ScopedRegistry::~ScopedRegistry() = default;

void ScopedRegistry::set(const RegistryFile& keys) { keys.write(file_); }

// Nothing to undo here: the keys only ever live in the file.
void ScopedRegistry::remove_keys() {}

#else

namespace {

// The first call only measures the output and the second fills it. A conversion failure yields
// size 0 and so an empty string.
std::wstring widen_text(std::string_view text) {
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

HKEY root_key(std::string_view root) {
  if (root == "HKEY_CLASSES_ROOT") return HKEY_CLASSES_ROOT;
  if (root == "HKEY_CURRENT_USER") return HKEY_CURRENT_USER;
  // Any root name not matched above falls back to HKEY_LOCAL_MACHINE.
  return HKEY_LOCAL_MACHINE;
}

bool is_empty_key(HKEY root, const std::wstring& path) {
  HKEY key = nullptr;
  // A key that cannot be opened or queried counts as not empty, so the parent walk in remove_keys
  // stops there.
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD sub_keys = 0, values = 0;
  const bool read = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &sub_keys, nullptr, nullptr,
                                     &values, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(key);
  return read && sub_keys == 0 && values == 0;
}

// Keys every Windows installation has, which a test never removes.
bool is_system_key(HKEY root, std::wstring path) {
  // Comparison is made case-insensitive by uppercasing. Any top-level path (no backslash) counts
  // as a system key.
  if (root == HKEY_CLASSES_ROOT) return false;
  for (wchar_t& c : path) c = static_cast<wchar_t>(towupper(c));
  return path.find(L'\\') == std::wstring::npos || path == L"SOFTWARE\\WOW6432NODE" ||
         path == L"SOFTWARE\\CLASSES" || path == L"SOFTWARE\\WOW6432NODE\\CLASSES";
}

// Under Wine, starting a process fails now and then while the machine is
// busy (the wineserver is slow to answer); a few tries ride that out.
PROCESS_INFORMATION start_regedit(std::wstring command) {
  DWORD error = 0;
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Backs off 200, 400, 600, then 800 ms before the retries.
    if (attempt > 0) Sleep(200 * attempt);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                       nullptr, nullptr, &startup, &process)) {
      return process;
    }
    error = GetLastError();
  }
  throw std::runtime_error("cannot start regedit: error " + std::to_string(error));
}

void import_with_regedit(const fs::path& file) {
  wchar_t windows[MAX_PATH];
  const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) throw std::runtime_error("no Windows folder");
  const PROCESS_INFORMATION process =
      start_regedit(L"\"" + std::wstring(windows, length) + L"\\regedit.exe\" /S \"" +
                    file.wstring() + L"\"");
  const DWORD waited = WaitForSingleObject(process.hProcess, 60000);
  // Starts at 1, so a failed exit-code read still counts as a failed import.
  DWORD status = 1;
  if (waited == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &status);
  // Handles are closed before either throw, so neither error path leaks them.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (waited != WAIT_OBJECT_0) throw std::runtime_error("regedit did not end within 60 s");
  if (status != 0) throw std::runtime_error("regedit did not import " + file.string());
}

}  // namespace

ScopedRegistry::ScopedRegistry(fs::path file) : file_(std::move(file)) {}

ScopedRegistry::~ScopedRegistry() { remove_keys(); }

void ScopedRegistry::set(const RegistryFile& keys) {
  remove_keys();
  imported_ = keys.keys();
  const std::wstring wide = widen_text(keys.text());
  // regedit is fed UTF-16LE with a byte-order mark, and each LF becomes CRLF. For example, "a\n"
  // becomes FF FE 61 00 0D 00 0A 00.
  std::string bytes = "\xFF\xFE";
  for (wchar_t c : wide) {
    if (c == L'\n') {
      bytes += std::string("\r\0", 2);
    }
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>((c >> 8) & 0xFF);
  }
  write_file(file_, bytes);
  import_with_regedit(file_);
}

void ScopedRegistry::remove_keys() {
  for (const auto& [root_name, path] : imported_) {
    const HKEY root = root_key(root_name);
    std::wstring key = widen_text(path);
    // Clears the subtree, then deletes the key itself. Errors are ignored, so a key that is
    // already gone is harmless.
    RegDeleteTreeW(root, key.c_str());
    RegDeleteKeyW(root, key.c_str());
    // Walks up the parents, e.g. A\B\C, then A\B, then A. It stops at the first system key or
    // non-empty parent, so shared keys stay.
    for (size_t cut; (cut = key.rfind(L'\\')) != std::wstring::npos;) {
      key.resize(cut);
      if (is_system_key(root, key) || !is_empty_key(root, key)) break;
      RegDeleteKeyW(root, key.c_str());
    }
  }
  imported_.clear();
}

#endif

}  // namespace kelpo::testing
