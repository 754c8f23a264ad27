// An exclusive, non-blocking lock on a whole file: the single-instance lock.
//
// POSIX uses flock, Windows LockFileEx. The lock belongs to the open file
// (its open file description), so a second LockFile on the same path fails
// even within the same process, and the lock ends when the LockFile is closed
// or destroyed, or the process ends. The file is opened so that started
// programs never inherit it (O_CLOEXEC; a non-inheritable handle on Windows),
// otherwise a launcher started by us would keep holding our lock.
//
// A LockFile is used by one thread at a time; it may be moved between threads.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <system_error>

namespace kelpo::os {

enum class LockFailure {
  AlreadyLocked,  // another open file holds the lock (a lock violation)
  Unsupported,    // the file system cannot lock this file
  Other,          // anything else; see `error`
};

struct LockError {
  LockFailure kind;
  std::error_code error;  // the system's error, for its text
};

class LockFile {
 public:
  // Opens `path` for reading and writing, creating it when missing and never
  // truncating it. Fails with the system's error.
  static std::expected<LockFile, std::error_code> open(const std::filesystem::path& path);

  // Takes the exclusive lock without waiting.
  std::expected<void, LockError> try_lock();

  // Whether another open file holds the lock of the existing file `path`, or
  // (Windows) keeps it from being opened for writing: a sharing violation,
  // as a LevelDB store holds its LOCK file. False when the file is missing or
  // cannot be opened for any other reason. Never creates the file; takes the
  // lock for a moment when it is free. On POSIX the lock is flock's, as
  // above, which does not see fcntl locks.
  static bool is_held_elsewhere(const std::filesystem::path& path);

  // Closes the file, which releases the lock. Safe to call twice.
  void close();

  LockFile(LockFile&& other) noexcept;
  LockFile& operator=(LockFile&& other) noexcept;
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;
  ~LockFile();

 private:
  // A file descriptor, or a Windows HANDLE stored as a number.
  using Handle = std::intptr_t;
  static constexpr Handle kClosed = -1;
  explicit LockFile(Handle handle) : handle_(handle) {}
  Handle handle_ = kClosed;
};

}  // namespace kelpo::os
