#include "os/safe_write.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kelpo::os {
namespace {

namespace fs = std::filesystem;

std::unexpected<WriteError> failed(WriteStage stage, std::error_code error) {
  return std::unexpected(WriteError{stage, error});
}

// A name unlikely to clash with another writer of the same target; creation
// uses exclusive mode anyway and retries on a clash.
fs::path temp_path_for(const fs::path& target, unsigned attempt) {
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  const auto thread = std::hash<std::thread::id>{}(std::this_thread::get_id());
  std::string unique = std::to_string(static_cast<unsigned long long>(now) ^ thread) + "-" +
                       std::to_string(attempt);
  fs::path name = fs::path(".") += target.filename();
  name += "." + unique + ".tmp";
  return target.parent_path() / name;
}

#ifdef _WIN32

std::error_code last_error() {
  return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

std::expected<void, WriteError> write_windows(const fs::path& target, std::string_view bytes) {
  fs::path temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (unsigned attempt = 0; attempt < 16 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temp = temp_path_for(target, attempt);
    file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) return failed(WriteStage::Create, last_error());

  std::error_code error;
  while (!bytes.empty() && !error) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) {
      error = last_error();
    } else if (written == 0) {
      error = std::make_error_code(std::errc::io_error);
    } else {
      bytes.remove_prefix(written);
    }
  }
  if (!error && !FlushFileBuffers(file)) error = last_error();
  CloseHandle(file);
  if (!error && !MoveFileExW(temp.c_str(), target.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = last_error();
  }
  if (error) {
    DeleteFileW(temp.c_str());
    return failed(WriteStage::Write, error);
  }
  return {};
}

#else

std::error_code errno_code() { return std::error_code(errno, std::generic_category()); }

std::expected<void, WriteError> write_posix(const fs::path& target, std::string_view bytes,
                                            WriteOptions options) {
  fs::path temp;
  int fd = -1;
  const mode_t mode = options.owner_only ? 0600 : 0666;
  for (unsigned attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = temp_path_for(target, attempt);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return failed(WriteStage::Create, errno_code());

  std::error_code error;
  while (!bytes.empty() && !error) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno != EINTR) error = errno_code();
    } else if (n == 0) {
      error = std::make_error_code(std::errc::io_error);
    } else {
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }
  if (!error && ::fsync(fd) != 0) error = errno_code();
  if (::close(fd) != 0 && !error) error = errno_code();
  if (!error && ::rename(temp.c_str(), target.c_str()) != 0) error = errno_code();
  if (error) {
    ::unlink(temp.c_str());
    return failed(WriteStage::Write, error);
  }
  // Make the rename itself durable; a failure here cannot undo the write.
  int dir = ::open(target.parent_path().empty() ? "." : target.parent_path().c_str(),
                   O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

#endif

}  // namespace

std::expected<void, WriteError> write_file_atomically(const fs::path& target,
                                                      std::string_view bytes,
                                                      WriteOptions options) {
#ifdef _WIN32
  (void)options;  // files under the user's profile are already private
  return write_windows(target, bytes);
#else
  return write_posix(target, bytes, options);
#endif
}

}  // namespace kelpo::os
