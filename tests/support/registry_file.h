// A registry export file as "reg export" writes it, built key by key, and
// the registry the scanners read holding its keys for one scope: on POSIX
// the file KELPO_WINDOWS_REGISTRY names, on Windows the real registry, the
// keys imported with regedit as a launcher's installer leaves them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "test_support.h"

namespace kelpo::testing {

class RegistryFile {
 public:
  // Starts the key `path` under `root`; the values that follow belong to it.
  RegistryFile& key(std::string_view path, std::string_view root = "HKEY_LOCAL_MACHINE") {
    text_ += "\n[";
    text_ += root;
    text_ += '\\';
    text_ += path;
    text_ += "]\n";
    keys_.emplace_back(root, path);
    return *this;
  }
  // A text value of the last key started; the empty name is the default value.
  RegistryFile& value(std::string_view name, std::string_view text) {
    text_ += name.empty() ? std::string("@") : "\"" + escape(name) + "\"";
    text_ += "=\"" + escape(text) + "\"\n";
    return *this;
  }
  std::string text() const { return "Windows Registry Editor Version 5.00\n" + text_; }
  void write(const std::filesystem::path& file) const { write_file(file, text()); }
  // Every key started, as (root, path).
  const std::vector<std::pair<std::string, std::string>>& keys() const { return keys_; }

 private:
  static std::string escape(std::string_view text) {
    std::string out;
    for (char c : text) {
      if (c == '\\' || c == '"') out += '\\';
      out += c;
    }
    return out;
  }
  std::string text_;
  std::vector<std::pair<std::string, std::string>> keys_;
};

// For its lifetime the registry holds the keys last given to set() (none at
// first). POSIX: `file` is written and KELPO_WINDOWS_REGISTRY names it.
// Windows: `file` is written as UTF-16 with a byte-order mark (what regedit
// reads without a code page) and imported with `regedit /S`; set() and the
// end of the scope delete every key imported before, and parents the import
// made that are left empty, so one test's keys never reach the next test.
class ScopedRegistry {
 public:
  explicit ScopedRegistry(std::filesystem::path file);
  ~ScopedRegistry();
  ScopedRegistry(const ScopedRegistry&) = delete;
  ScopedRegistry& operator=(const ScopedRegistry&) = delete;

  void set(const RegistryFile& keys);

 private:
  void remove_keys();

  std::filesystem::path file_;
  std::optional<ScopedEnv> variable_;
  std::vector<std::pair<std::string, std::string>> imported_;
};

}  // namespace kelpo::testing
