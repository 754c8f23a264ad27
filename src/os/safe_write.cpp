#include "os/safe_write.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "core/text.h"

#ifdef _WIN32
#include <windows.h>

#include "os/win32_text.h"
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

// The file a write at `target` lands in. Opening a symbolic link for writing
// writes its target, so a link the user made (a shortcuts.vdf or config.toml
// kept elsewhere) must stay a link: the new file replaces the link's final
// target, never the link. A loop fails as opening it would.
std::expected<fs::path, std::error_code> final_target(const fs::path& target) {
  fs::path path = target;
  for (int hop = 0; hop < 40; ++hop) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (error || !fs::is_symlink(status)) return path;
    const fs::path link = fs::read_symlink(path, error);
    if (error) return path;
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  return std::unexpected(std::make_error_code(std::errc::too_many_symbolic_link_levels));
}

// A name unlikely to clash with another writer of the same target; creation
// uses exclusive mode anyway and retries on a clash. temp_file_target reads
// this form back.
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

using win32::last_error;

// The attributes the replacement must carry: those of the file it replaces
// (a hidden shortcuts.vdf stays hidden, a normal one stays normal), never the
// temporary file's own hidden attribute, which MoveFileExW would otherwise
// carry onto the target. nullopt when no file is there.
std::optional<DWORD> kept_attributes(const fs::path& target) {
  const DWORD existing = GetFileAttributesW(target.c_str());
  if (existing == INVALID_FILE_ATTRIBUTES || (existing & FILE_ATTRIBUTE_DIRECTORY)) {
    return std::nullopt;
  }
  return existing & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                     FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
}

std::expected<void, WriteError> write_windows(const fs::path& target, std::string_view bytes) {
  // A read-only file is one the user does not want changed: refused, as
  // opening it for writing would be.
  const std::optional<DWORD> kept = kept_attributes(target);
  if (kept && (*kept & FILE_ATTRIBUTE_READONLY)) {
    return failed(WriteStage::Create, win32::error_from(ERROR_ACCESS_DENIED));
  }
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
  if (error) {
    DeleteFileW(temp.c_str());
    return failed(WriteStage::Write, error);
  }
  const DWORD attributes = kept && *kept != 0 ? *kept : FILE_ATTRIBUTE_NORMAL;
  if (!SetFileAttributesW(temp.c_str(), attributes)) {
    error = last_error();
    DeleteFileW(temp.c_str());
    return failed(WriteStage::Create, error);
  }
  // Replacing fails where opening the target for writing would (a folder or
  // a file open without delete sharing there): the file could not be created
  // at its place.
  if (!MoveFileExW(temp.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = last_error();
    DeleteFileW(temp.c_str());
    return failed(WriteStage::Create, error);
  }
  return {};
}

#else

std::error_code current_errno_code() { return std::error_code(errno, std::generic_category()); }

std::expected<void, WriteError> write_posix(const fs::path& target, std::string_view bytes,
                                            WriteOptions options) {
  // Rewriting a file in place would keep its permissions and owner, and would
  // fail on a file the caller may not write; replacing it must do the same,
  // or a file the user made read-only would be overwritten, and a file
  // rewritten by root would no longer be writable by its owner (Steam).
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
  if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    return failed(WriteStage::Create, current_errno_code());
  }

  fs::path temp;
  int fd = -1;
  const mode_t mode = options.owner_only ? 0600 : 0666;
  for (unsigned attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = temp_path_for(target, attempt);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return failed(WriteStage::Create, current_errno_code());
  if (exists) {
    if (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()) {
      // Only root may give a file to another user; for anyone else this
      // fails harmlessly and the new file is the caller's.
      [[maybe_unused]] int ignored = ::fchown(fd, existing.st_uid, existing.st_gid);
    }
    const mode_t kept = options.owner_only ? 0600 : (existing.st_mode & 0777);
    if (::fchmod(fd, kept) != 0) {
      const std::error_code error = current_errno_code();
      ::close(fd);
      ::unlink(temp.c_str());
      return failed(WriteStage::Create, error);
    }
  }

  std::error_code error;
  while (!bytes.empty() && !error) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno != EINTR) error = current_errno_code();
    } else if (n == 0) {
      error = std::make_error_code(std::errc::io_error);
    } else {
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }
  if (!error && ::fsync(fd) != 0) error = current_errno_code();
  if (::close(fd) != 0 && !error) error = current_errno_code();
  if (error) {
    ::unlink(temp.c_str());
    return failed(WriteStage::Write, error);
  }
  // Renaming fails where opening the target for writing would (a folder
  // there): the file could not be created at its place.
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    error = current_errno_code();
    ::unlink(temp.c_str());
    return failed(WriteStage::Create, error);
  }
  // Make the rename itself durable; a failure here cannot undo the write.
  if (options.sync_folder) (void)sync_folder(target.parent_path());
  return {};
}

#endif

}  // namespace

std::optional<std::string_view> temp_file_target(std::string_view file_name) {
  constexpr std::string_view kSuffix = ".tmp";
  if (!file_name.starts_with('.') || !file_name.ends_with(kSuffix)) return std::nullopt;
  std::string_view rest = file_name.substr(1, file_name.size() - 1 - kSuffix.size());
  // "{target}.{digits}-{digits}", read from the end.
  const auto digits_before = [&](char separator) -> bool {
    const std::size_t at = rest.rfind(separator);
    if (at == std::string_view::npos || at + 1 == rest.size()) return false;
    const std::string_view digits = rest.substr(at + 1);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    rest = rest.substr(0, at);
    return true;
  };
  if (!digits_before('-') || !digits_before('.') || rest.empty()) return std::nullopt;
  return rest;
}

void remove_stale_temp_files_in(const fs::path& folder,
                                const std::function<bool(std::string_view target)>& written_here) {
  std::error_code error;
  fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    std::error_code ignored;
    if (it->is_symlink(ignored) || !it->is_regular_file(ignored)) continue;
    const std::optional<std::string> name = unicode_path_text(it->path().filename());
    if (!name) continue;
    const std::optional<std::string_view> target = temp_file_target(*name);
    if (target && written_here(*target)) fs::remove(it->path(), ignored);
  }
}

void remove_stale_temp_files_of(const fs::path& target) {
  const auto resolved = final_target(target);
  if (!resolved) return;
  const std::optional<std::string> name = unicode_path_text(resolved->filename());
  if (!name || name->empty()) return;
  remove_stale_temp_files_in(resolved->parent_path(),
                             [&](std::string_view written) { return written == *name; });
}

std::error_code sync_folder(const fs::path& folder) {
#ifdef _WIN32
  (void)folder;  // renames are made with MOVEFILE_WRITE_THROUGH
  return {};
#else
  const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return current_errno_code();
  std::error_code error;
  if (::fsync(dir) != 0) error = current_errno_code();
  ::close(dir);
  return error;
#endif
}

std::expected<void, WriteError> write_file_atomically(const fs::path& target,
                                                      std::string_view bytes,
                                                      WriteOptions options) {
  auto resolved = final_target(target);
  if (!resolved) return failed(WriteStage::Create, resolved.error());
#ifdef _WIN32
  (void)options;  // files under the user's profile are already private
  return write_windows(*resolved, bytes);
#else
  return write_posix(*resolved, bytes, options);
#endif
}

}  // namespace kelpo::os
