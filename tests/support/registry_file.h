// A registry export file as "reg export" writes it (UTF-8 form), built key
// by key, for scanners that read the registry: on POSIX the registry is the
// file that KELPO_WINDOWS_REGISTRY names.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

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
};

}  // namespace kelpo::testing
