/*
 * Takes an exclusive, non-blocking lock on a whole file through Win32, with the handle kept as an
 * integer in LockFile. open creates the file when it is missing and wraps the handle. try_lock
 * locks every byte and sorts a failure into already locked, unsupported or other.
 * is_held_elsewhere tests for another holder through a second, separate handle. close gives the
 * handle back, and any lock taken through it goes with it.
 */
#include <windows.h>

#include "os/file_lock.h"
#include "os/win32_text.h"

namespace kelpo::os {

namespace {
HANDLE as_handle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }
}  // namespace

std::expected<LockFile, std::error_code> LockFile::open(const std::filesystem::path& path) {
  // No SECURITY_ATTRIBUTES: the handle is not inheritable, so programs we
  // start never hold our lock.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::unexpected(win32::last_error());
  return LockFile(reinterpret_cast<std::intptr_t>(file));
}

std::expected<void, LockError> LockFile::try_lock() {
  if (handle_ == kClosed) {
    return std::unexpected(LockError{LockFailure::Other, win32::error_from(ERROR_INVALID_HANDLE)});
  }
  OVERLAPPED whole_file{};
  // Offset 0 in the zeroed OVERLAPPED and MAXDWORD in both length halves cover every byte the file
  // could ever have, so the lock does not depend on the file's size; FAIL_IMMEDIATELY turns a held
  // lock into an error instead of a wait.
  if (LockFileEx(as_handle(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                 MAXDWORD, MAXDWORD, &whole_file)) {
    return {};
  }
  const DWORD error = GetLastError();
  LockFailure kind = LockFailure::Other;
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_SHARING_VIOLATION) {
    kind = LockFailure::AlreadyLocked;
  } else if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) {
    kind = LockFailure::Unsupported;
  }
  return std::unexpected(LockError{kind, win32::error_from(error)});
}

bool LockFile::is_held_elsewhere(const std::filesystem::path& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A sharing violation means some other opener refuses to share, which counts as held; a missing
  // file or any other error counts as not held.
  if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  LockFile probe(reinterpret_cast<std::intptr_t>(file));
  const auto taken = probe.try_lock();
  // Only a lock refusal answers yes: a probe that gets the lock, or fails for another reason,
  // answers no.
  return !taken && taken.error().kind == LockFailure::AlreadyLocked;
}

void LockFile::close() {
  if (handle_ != kClosed) {
    CloseHandle(as_handle(handle_));
    // Resetting to kClosed makes a second close do nothing and makes try_lock fail with
    // ERROR_INVALID_HANDLE.
    handle_ = kClosed;
  }
}

}  // namespace kelpo::os
