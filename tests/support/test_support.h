// Small fixtures shared by the tests: a temporary folder removed at the end
// of the test, environment variables set for one scope, whole-file helpers.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "build_paths.h"

namespace kelpo::testing {

// Waits (yielding) until `done` holds, for at most a minute: for a state
// another thread reaches, where the test has no event to wait on.
template <typename Condition>
bool eventually(Condition done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// A fresh folder under the system's temp folder, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& child) const { return path_ / child; }

 private:
  std::filesystem::path path_;
};

// Sets (or with nullopt unsets) an environment variable; restores it on exit.
// A value that is not UTF-8 stays one without a Unicode form on Windows too:
// each byte outside well-formed UTF-8 becomes an unpaired UTF-16 surrogate.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Changes the working directory for one scope.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::filesystem::path& dir);
  ~ScopedCwd();

 private:
  std::filesystem::path old_;
};

// The system's text for a file that is not there, as the OS layer reports
// it (os::read_file, the registry, starting a program): the system's own
// message for error 2 (Wine's words differ from Windows') and its number.
std::string file_not_found_text();

// The system's text for a file whose folder is not there: on Windows its own
// error, "path not found" (error 3); on POSIX the same as file_not_found_text.
std::string path_not_found_text();

// A whole DOS program (69 bytes that end it at once): a file every system
// takes for a program by its content. Windows' GetBinaryTypeW calls it
// SCS_DOS_BINARY; it reads the whole 64-byte header, so "MZ" alone is not one.
std::string dos_program();

std::string read_file(const std::filesystem::path& path);
// Writes bytes, creating missing parent folders.
void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace kelpo::testing

