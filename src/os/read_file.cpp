#include "os/read_file.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>

#ifdef _WIN32
#include <windows.h>

#include "os/win32_text.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kelpo::os {

namespace {

#ifdef _WIN32

template <typename Bytes>
std::expected<Bytes, std::error_code> read_whole(const std::filesystem::path& path) {
  // Share every access, deletion included: a launcher that removes one of its
  // records while we read it must not fail because of us.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_ACCESS_DENIED) {
      std::error_code ignored;
      if (std::filesystem::is_directory(path, ignored)) {
        return std::unexpected(std::make_error_code(std::errc::is_a_directory));
      }
    }
    return std::unexpected(win32::error_from(code));
  }
  // Read straight into a string of the file's size: growing it chunk by
  // chunk would write every byte twice and touch about twice its memory.
  LARGE_INTEGER size{};
  Bytes bytes;
  if (GetFileSizeEx(file, &size) && size.QuadPart > 0) {
    bytes.reserve(static_cast<std::size_t>(size.QuadPart));
  }
  // Into the room reserved for the file's size, then chunk by chunk through
  // a buffer for what lies beyond it (a file that grows while it is read),
  // so the end of the file costs no growth of the string.
  char chunk[1 << 16];
  for (;;) {
    const std::size_t start = bytes.size();
    const std::size_t room = std::min<std::size_t>(bytes.capacity() - start, 1u << 30);
    DWORD read = 0;
    bool ok = true;
    if (room >= sizeof chunk / 16) {
      bytes.resize_and_overwrite(start + room, [&](char* data, std::size_t) {
        ok = ReadFile(file, data + start, static_cast<DWORD>(room), &read, nullptr) != 0;
        return start + (ok ? read : 0);
      });
    } else {
      ok = ReadFile(file, chunk, sizeof chunk, &read, nullptr) != 0;
      if (ok) bytes.append(chunk, read);
    }
    if (!ok) {
      const DWORD code = GetLastError();
      CloseHandle(file);
      return std::unexpected(win32::error_from(code));
    }
    if (read == 0) break;
  }
  CloseHandle(file);
  return bytes;
}

#else

ssize_t read_some(int file, char* into, std::size_t size) {
  ssize_t got;
  do {
    got = ::read(file, into, size);
  } while (got < 0 && errno == EINTR);
  return got;
}

template <typename Bytes>
std::expected<Bytes, std::error_code> read_whole(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  }
  const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  // Read straight into a string of the file's size: growing it chunk by
  // chunk would write every byte twice and touch about twice its memory.
  // Files whose size the system does not know (those under /proc say 0) and
  // files that grow while they are read are read to their end all the same.
  struct stat status {};
  Bytes bytes;
  if (::fstat(file, &status) == 0 && status.st_size > 0) {
    bytes.reserve(static_cast<std::size_t>(status.st_size));
  }
  // Into the room reserved for the file's size, then chunk by chunk through
  // a buffer for what lies beyond it, so the end of the file costs no
  // growth of the string.
  char chunk[1 << 16];
  for (;;) {
    const std::size_t start = bytes.size();
    const std::size_t room = bytes.capacity() - start;
    ssize_t got = 0;
    if (room >= sizeof chunk / 16) {
      bytes.resize_and_overwrite(start + room, [&](char* data, std::size_t) {
        got = read_some(file, data + start, room);
        return start + static_cast<std::size_t>(std::max<ssize_t>(got, 0));
      });
    } else {
      got = read_some(file, chunk, sizeof chunk);
      if (got > 0) bytes.append(chunk, static_cast<std::size_t>(got));
    }
    if (got < 0) {
      const int saved = errno;
      ::close(file);
      return std::unexpected(std::error_code(saved, std::generic_category()));
    }
    if (got == 0) break;
  }
  ::close(file);
  return bytes;
}

#endif

}  // namespace

std::expected<std::string, std::error_code> read_file(const std::filesystem::path& path) {
  return read_whole<std::string>(path);
}

std::expected<LargeBytes, std::error_code> read_large_file(const std::filesystem::path& path) {
  return read_whole<LargeBytes>(path);
}

}  // namespace kelpo::os
