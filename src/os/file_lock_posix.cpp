/*
 * Opens the file with open and locks it with flock, retrying both on EINTR. It sorts flock's
 * errors into AlreadyLocked, Unsupported or Other. is_held_elsewhere reuses try_lock on a probe
 * that closes on return, so a free lock is taken only for a moment.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "os/file_lock.h"

namespace kelpo::os {

std::expected<LockFile, std::error_code> LockFile::open(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(std::error_code(errno, std::system_category()));
  return LockFile(fd);
}

std::expected<void, LockError> LockFile::try_lock() {
  // A closed or moved-from LockFile reports Other with a bad-descriptor error and never calls
  // flock.
  if (handle_ == kClosed) {
    return std::unexpected(LockError{LockFailure::Other, std::make_error_code(std::errc::bad_file_descriptor)});
  }
  int result;
  do {
    result = ::flock(static_cast<int>(handle_), LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return {};
  const int error = errno;
  LockFailure kind = LockFailure::Other;
  if (error == EWOULDBLOCK || error == EAGAIN) {
    kind = LockFailure::AlreadyLocked;
  } else if (error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS || error == ENOLCK) {
    // ENOLCK: file systems without a lock service (some network mounts).
    kind = LockFailure::Unsupported;
  }
  return std::unexpected(LockError{kind, std::error_code(error, std::system_category())});
}

bool LockFile::is_held_elsewhere(const std::filesystem::path& path) {
  int fd;
  do {
    // Without O_CREAT, a missing file gives false and is not created.
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  LockFile probe(fd);
  const auto taken = probe.try_lock();
  // Only a lock held by another open file counts; any other failure, including an unsupported
  // lock, reads as not held.
  return !taken && taken.error().kind == LockFailure::AlreadyLocked;
}

void LockFile::close() {
  if (handle_ != kClosed) {
    ::close(static_cast<int>(handle_));
    handle_ = kClosed;
  }
}

}  // namespace kelpo::os
