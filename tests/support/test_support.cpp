#include "test_support.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kelpo::testing {
namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = fs::temp_directory_path() / ("kelpo-test-" + std::to_string(random()));
    if (fs::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temp folder");
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

namespace {

#ifdef _WIN32
// Text as UTF-16, where each byte that is not part of well-formed UTF-8
// becomes the unpaired surrogate U+DC00 + byte. A test's value that is not
// UTF-8 is then, as on POSIX, a value without a Unicode form (Windows keeps
// any sequence of UTF-16 units, paired or not).
std::wstring widen(const std::string& text) {
  std::wstring out;
  wchar_t units[2];
  for (size_t at = 0; at < text.size();) {
    int length = 1;
    int got = 0;
    for (; length <= 4 && at + length <= text.size(); ++length) {
      got = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data() + at, length, units, 2);
      if (got > 0) break;
    }
    if (got > 0) {
      out.append(units, static_cast<size_t>(got));
      at += static_cast<size_t>(length);
    } else {
      out += static_cast<wchar_t>(0xDC00 + static_cast<unsigned char>(text[at]));
      ++at;
    }
  }
  return out;
}
#endif

// Sets or removes a variable for this process and the programs it starts.
// Windows: through the Win32 environment (which os::env_var and started
// programs see) and the C runtime's copy, with UTF-8 taken as UTF-8 and other
// bytes as unpaired surrogates.
void set_variable(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  const std::wstring wide_name = widen(name);
  const std::wstring wide_value = value ? widen(*value) : std::wstring();
  SetEnvironmentVariableW(wide_name.c_str(), value ? wide_value.c_str() : nullptr);
  _wputenv_s(wide_name.c_str(), wide_value.c_str());
  if (value && value->empty()) SetEnvironmentVariableW(wide_name.c_str(), L"");
#else
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
#endif
}

std::optional<std::string> get_variable(const std::string& name) {
#ifdef _WIN32
  const std::wstring wide_name = widen(name);
  const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  value.resize(GetEnvironmentVariableW(wide_name.c_str(), value.data(), size));
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, value.data(), static_cast<int>(value.size()),
                                        nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, value.data(), static_cast<int>(value.size()), out.data(), bytes,
                      nullptr, nullptr);
  return out;
#else
  if (const char* old = std::getenv(name.c_str())) return std::string(old);
  return std::nullopt;
#endif
}

}  // namespace

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  old_ = get_variable(name_);
  set_variable(name_, value);
}

ScopedEnv::~ScopedEnv() { set_variable(name_, old_); }

ScopedCwd::ScopedCwd(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
ScopedCwd::~ScopedCwd() {
  std::error_code ignored;
  fs::current_path(old_, ignored);
}

std::string file_not_found_text() {
#ifdef _WIN32
  return std::system_category().message(ERROR_FILE_NOT_FOUND) + " (os error 2)";
#else
  return "No such file or directory (os error 2)";
#endif
}

std::string path_not_found_text() {
#ifdef _WIN32
  return std::system_category().message(ERROR_PATH_NOT_FOUND) + " (os error 3)";
#else
  return file_not_found_text();
#endif
}

std::string dos_program() {
  // The header's little-endian words: signature "MZ", 69 bytes on the last
  // (and only) 512-byte page, no relocations, a header of 4 paragraphs (64
  // bytes), no extra memory needed and as much as there is wanted, the stack,
  // no checksum, the entry at the start of the code, and the relocation
  // table's offset right after these words, as a plain DOS program has it
  // (an offset of 0x40 or more would announce a newer header). The rest of
  // the header stays zero.
  std::string program(64, '\0');
  const unsigned char head[] = {'M', 'Z', 69, 0, 1, 0, 0, 0, 4, 0, 0, 0, 0xFF, 0xFF, 0, 0,
                                0xB8, 0, 0, 0, 0, 0, 0, 0, 0x1C, 0};
  program.replace(0, sizeof head, reinterpret_cast<const char*>(head), sizeof head);
  // mov ax, 4C00h; int 21h: exit with code 0.
  program.append("\xB8\x00\x4C\xCD\x21", 5);
  return program;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const fs::path& path, std::string_view bytes) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace kelpo::testing
