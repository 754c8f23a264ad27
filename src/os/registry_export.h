// Reading of registry export files, the stand-in for the Windows registry on
// other systems (see registry.h) and for tests.
//
// An export file is what regedit or "reg export" writes: the first line
// "Windows Registry Editor Version 5.00" (or "REGEDIT4"), then sections
// headed "[HKEY_LOCAL_MACHINE\SOFTWARE\x]" with value lines "name"="text",
// @="default text", "name"=dword:0000002a, "name"=hex(2):41,00,00,00 (a
// REG_EXPAND_SZ as UTF-16LE bytes), other hex forms, and lines continued with
// a trailing backslash. The file is UTF-16LE with a byte-order mark (what
// regedit writes) or UTF-8. "[-KEY]" removes a key, "name"=- a value.
// Lines that cannot be read are passed over.
//
// Pure and thread-safe; the parsed tree is immutable once returned.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelpo::os {

struct RegistryExportValue {
  enum class Type { Text, Dword, Other };
  Type type = Type::Other;
  std::string name;        // as written; empty for the default value
  std::string text;        // Type::Text
  std::uint32_t dword = 0; // Type::Dword
};

struct RegistryExportKey {
  std::string name;  // as written (the last part of its path)
  // Both by registry_fold of the name.
  std::map<std::string, std::unique_ptr<RegistryExportKey>> sub_keys;
  std::map<std::string, RegistryExportValue> values;

  // The key at `path` below this one (backslash-separated; empty parts are
  // ignored), or nullptr. Names compare without regard to case.
  const RegistryExportKey* find(std::string_view path) const;
  // The value `name` ("" for the default value), or nullptr.
  const RegistryExportValue* value(std::string_view name) const;
  // The sub-keys' names in the registry's own order: by their upper-case
  // form, as Windows enumerates them.
  std::vector<std::string> sub_key_names() const;
};

// The parsed file: its top-level children are the root keys by their full
// names ("HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT", ...; the short forms
// HKLM, HKCR, HKCU, HKU and HKCC are read as the full ones).
struct RegistryExport {
  RegistryExportKey top;
};

// Parses the bytes of an export file; nullopt when the first line is not an
// export file's header.
std::optional<RegistryExport> parse_registry_export(std::string_view bytes);

// The case-insensitive identity of a key or value name.
std::string registry_fold(std::string_view name);

}  // namespace kelpo::os
