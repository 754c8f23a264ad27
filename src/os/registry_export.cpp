/*
 * Builds an in-memory tree of registry keys from the bytes of a registry export file.
 * parse_registry_export decodes the bytes to UTF-8, joins continued hex lines, checks the header
 * line, then walks the lines: a bracketed header picks, creates or deletes a key through
 * section_key, and each value line after it is parsed into that key by read_value_line. Keys and
 * values are stored under their registry_fold form, so lookups through find and value ignore
 * letter case, while each entry keeps the spelling it was first written with.
 */
#include "os/registry_export.h"

#include <algorithm>
#include <charconv>

#include "core/text.h"

namespace kelpo::os {
namespace {

// UTF-16LE bytes as UTF-8; an unpaired surrogate becomes U+FFFD and an odd
// last byte is dropped.
std::string utf16le_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() / 2);
  const auto unit = [&](size_t i) {
    // Little-endian: the bytes 41 00 give the unit 0x0041.
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * i])) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[2 * i + 1])) << 8);
  };
  const size_t units = bytes.size() / 2;
  for (size_t i = 0; i < units; ++i) {
    const std::uint32_t u = unit(i);
    // A high surrogate joins the next unit only when that unit is a low surrogate: D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      const std::uint32_t low = unit(i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    // A lone surrogate of either half, including a high one as the last unit, becomes U+FFFD.
    append_utf8(out, (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
  }
  return out;
}

// The file's text as UTF-8, whichever of the two encodings it uses.
std::string decode_file(std::string_view bytes) {
  // Only the FF FE byte-order mark selects UTF-16LE; any other input goes through lossy_utf8.
  if (bytes.starts_with("\xFF\xFE")) return utf16le_to_utf8(bytes.substr(2));
  bytes = without_byte_order_mark(bytes);
  return lossy_utf8(bytes);
}

std::string_view trim(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// Changes only ASCII letters, so the bytes of multi-byte UTF-8 characters pass through unchanged.
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

// Empty parts are dropped, so "\A\\B\" gives {"A", "B"}.
std::vector<std::string_view> split_path(std::string_view path) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    const size_t cut = path.find('\\');
    std::string_view part = path.substr(0, cut);
    if (!part.empty()) parts.push_back(part);
    if (cut == std::string_view::npos) break;
    path.remove_prefix(cut + 1);
  }
  return parts;
}

// Lets "[HKLM\x]" and "[HKEY_LOCAL_MACHINE\x]" reach the same key; an unknown root is kept as
// written.
std::string_view full_root_name(std::string_view root) {
  const std::string upper = ascii_upper(root);
  if (upper == "HKLM") return "HKEY_LOCAL_MACHINE";
  if (upper == "HKCR") return "HKEY_CLASSES_ROOT";
  if (upper == "HKCU") return "HKEY_CURRENT_USER";
  if (upper == "HKU") return "HKEY_USERS";
  if (upper == "HKCC") return "HKEY_CURRENT_CONFIG";
  return root;
}

// A quoted text starting at `text[0] == '"'`: regedit escapes only the
// backslash and the quote; any other backslash stands for itself. Returns the
// text and the rest after the closing quote, or nullopt when it is not closed.
std::optional<std::pair<std::string, std::string_view>> read_quoted(std::string_view text) {
  std::string out;
  for (size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') return std::pair{std::move(out), text.substr(i + 1)};
    // "C:\\Games\x" reads as C:\Games\x: the doubled backslash collapses and the lone one before x
    // stays.
    if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"')) {
      out += text[++i];
    } else {
      out += c;
    }
  }
  return std::nullopt;
}

// "41,00,42,00" as bytes; nullopt on anything else.
std::optional<std::string> read_hex_bytes(std::string_view text) {
  std::string out;
  text = trim(text);
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view item = trim(text.substr(0, comma));
    unsigned value = 0;
    // Each item is bare hex without a 0x prefix; an empty item as in "41,,42" fails, but a
    // trailing comma ends the loop and is accepted.
    const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), value, 16);
    if (item.empty() || error != std::errc() || end != item.data() + item.size() || value > 0xFF) {
      return std::nullopt;
    }
    out += static_cast<char>(value);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

// The data after "=": nullopt when it cannot be read; a value with
// Type::Other for data of kinds that are not text or numbers.
std::optional<RegistryExportValue> read_data(std::string_view data) {
  RegistryExportValue value;
  data = trim(data);
  if (data.starts_with('"')) {
    auto quoted = read_quoted(data);
    // Anything but spaces after the closing quote makes the whole value unreadable.
    if (!quoted || !trim(quoted->second).empty()) return std::nullopt;
    value.type = RegistryExportValue::Type::Text;
    value.text = std::move(quoted->first);
    return value;
  }
  if (data.starts_with("dword:")) {
    const std::string_view digits = trim(data.substr(6));
    std::uint32_t number = 0;
    // "dword:0000001f" gives 31; more digits than fit in 32 bits fail as out of range.
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), number, 16);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
      return std::nullopt;
    }
    value.type = RegistryExportValue::Type::Dword;
    value.dword = number;
    return value;
  }
  if (data.starts_with("hex")) {
    const size_t colon = data.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    // "hex(2):41,00" gives the kind HEX(2); a bare "hex:" gives HEX.
    const std::string kind = ascii_upper(data.substr(0, colon));
    auto bytes = read_hex_bytes(data.substr(colon + 1));
    if (!bytes) return std::nullopt;
    if (kind == "HEX(1)" || kind == "HEX(2)") {  // REG_SZ, REG_EXPAND_SZ as UTF-16LE
      std::string text = utf16le_to_utf8(*bytes);
      while (!text.empty() && text.back() == '\0') text.pop_back();
      value.type = RegistryExportValue::Type::Text;
      value.text = std::move(text);
    } else if (kind == "HEX(4)" && bytes->size() == 4) {  // REG_DWORD as bytes
      value.type = RegistryExportValue::Type::Dword;
      // Little-endian: 1f,00,00,00 gives 0x1F.
      for (int i = 3; i >= 0; --i) {
        value.dword = (value.dword << 8) | static_cast<unsigned char>((*bytes)[i]);
      }
    }
    return value;  // binary, multi-string, qword, ...: present but not text
  }
  return std::nullopt;
}

// A key created here keeps the spelling of its first header; later headers in other letter cases
// reuse it.
RegistryExportKey* child(RegistryExportKey& key, std::string_view name, bool create) {
  const std::string folded = registry_fold(name);
  auto found = key.sub_keys.find(folded);
  if (found != key.sub_keys.end()) return found->second.get();
  if (!create) return nullptr;
  auto added = std::make_unique<RegistryExportKey>();
  added->name = std::string(name);
  return key.sub_keys.emplace(folded, std::move(added)).first->second.get();
}

// The key named by a section header's path, created with its parents; or,
// with `remove`, the key is deleted and nullptr returned.
RegistryExportKey* section_key(RegistryExportKey& top, std::string_view path, bool remove) {
  auto parts = split_path(path);
  if (parts.empty()) return nullptr;
  parts.front() = full_root_name(parts.front());
  RegistryExportKey* key = &top;
  for (size_t i = 0; i < parts.size(); ++i) {
    // Removal creates no parents: a missing parent returns nullptr with nothing changed, and only
    // the last part is erased, together with everything below it.
    if (remove && i + 1 == parts.size()) {
      key->sub_keys.erase(registry_fold(parts[i]));
      return nullptr;
    }
    key = child(*key, parts[i], !remove);
    if (key == nullptr) return nullptr;
  }
  return key;
}

// Joins lines ended by a backslash (long hex data) with the next ones.
std::vector<std::string> logical_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::string pending;
  bool continuing = false;
  while (!text.empty()) {
    // Lines are trimmed before joining, so `"a"=hex:41,\` followed by the indented line `42`
    // becomes `"a"=hex:41,42`.
    const size_t cut = text.find('\n');
    std::string_view line = text.substr(0, cut);
    text = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view trimmed = trim(line);
    if (continuing) {
      pending += trimmed;
    } else {
      pending = std::string(trimmed);
    }
    // Only hex data is continued; a text value may well end in a backslash.
    const size_t equals = pending.find('=');
    const bool hex_data = equals != std::string::npos &&
                          trim(std::string_view(pending).substr(equals + 1)).starts_with("hex");
    if (hex_data && !pending.empty() && pending.back() == '\\') {
      pending.pop_back();
      continuing = true;
      continue;
    }
    continuing = false;
    lines.push_back(std::move(pending));
    pending.clear();
  }
  // A file that ends in the middle of a continuation still keeps what was gathered.
  if (continuing) lines.push_back(std::move(pending));
  return lines;
}

void read_value_line(RegistryExportKey& key, std::string_view line) {
  std::string name;
  std::string_view rest;
  // The default value is stored under the empty name, which is the name read_text uses for it.
  if (line.starts_with('@')) {
    rest = line.substr(1);
  } else {
    auto quoted = read_quoted(line);
    if (!quoted) return;
    name = std::move(quoted->first);
    rest = quoted->second;
  }
  rest = trim(rest);
  if (!rest.starts_with('=')) return;
  rest = trim(rest.substr(1));
  const std::string folded = registry_fold(name);
  // "name"=- deletes the value instead of setting it.
  if (rest == "-") {
    key.values.erase(folded);
    return;
  }
  auto value = read_data(rest);
  // Unreadable data leaves any earlier value of that name in place; readable data replaces it.
  if (!value) return;
  value->name = std::move(name);
  key.values.insert_or_assign(folded, std::move(*value));
}

}  // namespace

std::string registry_fold(std::string_view name) { return lower_case(name); }

// Path parts are matched as stored, so the first part must be the full root name
// (HKEY_LOCAL_MACHINE), since only section headers expand abbreviations. An empty path returns
// this key.
const RegistryExportKey* RegistryExportKey::find(std::string_view path) const {
  const RegistryExportKey* key = this;
  for (std::string_view part : split_path(path)) {
    auto found = key->sub_keys.find(registry_fold(part));
    if (found == key->sub_keys.end()) return nullptr;
    key = found->second.get();
  }
  return key;
}

const RegistryExportValue* RegistryExportKey::value(std::string_view name) const {
  auto found = values.find(registry_fold(name));
  return found == values.end() ? nullptr : &found->second;
}

std::vector<std::string> RegistryExportKey::sub_key_names() const {
  std::vector<std::string> names;
  names.reserve(sub_keys.size());
  for (const auto& [folded, key] : sub_keys) names.push_back(key->name);
  // Sorted by ASCII upper case, so "beta", "Alpha", "_x" come out as Alpha, beta, _x because '_'
  // (0x5F) follows 'Z' (0x5A); the plain byte order settles ties so the result does not depend on
  // map order.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string upper_a = ascii_upper(a);
    const std::string upper_b = ascii_upper(b);
    return upper_a != upper_b ? upper_a < upper_b : a < b;
  });
  return names;
}

std::optional<RegistryExport> parse_registry_export(std::string_view bytes) {
  const std::string text = decode_file(bytes);
  const std::vector<std::string> lines = logical_lines(text);
  // The first logical line must match exactly after trimming; without it the whole file is
  // rejected rather than read as empty.
  if (lines.empty() || (lines.front() != "Windows Registry Editor Version 5.00" &&
                        lines.front() != "REGEDIT4")) {
    return std::nullopt;
  }
  RegistryExport file;
  // Value lines before the first header have no key and are skipped.
  RegistryExportKey* current = nullptr;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (line.empty() || line.starts_with(';')) continue;
    if (line.starts_with('[')) {
      // The last ']' ends the path, so a ']' inside a key name is kept.
      const size_t close = line.rfind(']');
      if (close == std::string_view::npos) {
        // After an unclosed header, value lines are dropped until the next valid header.
        current = nullptr;
        continue;
      }
      std::string_view path = line.substr(1, close - 1);
      const bool remove = path.starts_with('-');
      if (remove) path.remove_prefix(1);
      // A removal header leaves current null, so the value lines under it are ignored.
      current = section_key(file.top, path, remove);
      continue;
    }
    if (current != nullptr) read_value_line(*current, line);
  }
  return file;
}

}  // namespace kelpo::os
