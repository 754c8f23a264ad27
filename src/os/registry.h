// The Windows registry, read only.
//
// Launchers record where they are installed in the registry; the scanners read
// keys under HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT and never change them.
//
// On Windows this is RegOpenKeyExW and friends. Elsewhere the registry is a
// registry export file (what "reg export" or regedit writes: the line
// "Windows Registry Editor Version 5.00", UTF-16LE with a byte-order mark or
// UTF-8; "[HKEY_...\path]" headers, "name"="text", @="default",
// "name"=hex(2):.. (REG_EXPAND_SZ as UTF-16LE bytes), "name"=dword:..) named by
// the environment variable KELPO_WINDOWS_REGISTRY. Without the variable, or
// when the file cannot be read, the registry is empty and every open fails as
// "not found". The file is read afresh by each RegistryKey::open, so a test can
// change it between scans. Every key that is the parent of a listed key
// exists too.
//
// Key and value names compare without regard to letter case, as on Windows.
// Key paths use backslashes between their parts ("SOFTWARE\WOW6432Node\x").
//
// Errors are Reports whose message is the system's text for the error, for
// example "The system cannot find the file specified. (os error 2)" on Windows
// or "No such file or directory (os error 2)" elsewhere.
//
// A RegistryKey is a read-only handle; it may be moved to and used from any
// thread, one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/report.h"

namespace kelpo::os {

enum class RegistryRoot { LocalMachine, ClassesRoot };

class RegistryKey {
 public:
  // Opens `path` (backslash-separated, no leading root name) under `root` for
  // reading. Fails when the key does not exist or cannot be opened.
  static Result<RegistryKey> open(RegistryRoot root, std::string_view path);

  // Opens a key below this one by its relative path.
  Result<RegistryKey> open_sub_key(std::string_view path) const;

  // The text of the value `name`; the empty name reads the default value.
  // REG_SZ and REG_EXPAND_SZ values qualify (the latter is not expanded).
  // Fails when the value does not exist or is not text.
  Result<std::string> read_text(std::string_view name) const;

  // The 32-bit number of a REG_DWORD value. Fails when it does not exist or
  // is not a number.
  Result<std::uint32_t> read_dword(std::string_view name) const;

  // The names of the direct sub-keys, in the registry's own order (sorted
  // without regard to case). A name without a Unicode form is left out.
  Result<std::vector<std::string>> sub_key_names() const;

  RegistryKey(RegistryKey&&) noexcept;
  RegistryKey& operator=(RegistryKey&&) noexcept;
  ~RegistryKey();

  struct State;  // the platform's handle or the export file's key

 private:
  explicit RegistryKey(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace kelpo::os
