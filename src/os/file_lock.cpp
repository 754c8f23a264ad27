#include "os/file_lock.h"

// The parts of LockFile that are the same on every system; opening, locking
// and closing live in the system's own file.
namespace kelpo::os {

LockFile::LockFile(LockFile&& other) noexcept : handle_(other.handle_) { other.handle_ = kClosed; }

LockFile& LockFile::operator=(LockFile&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = other.handle_;
    other.handle_ = kClosed;
  }
  return *this;
}

LockFile::~LockFile() { close(); }

}  // namespace kelpo::os
