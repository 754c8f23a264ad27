// Small builders of shortcuts.vdf bytes for the tests, so each case states
// its file in one line: root() + entry("0", text("AppName", "A") + tags({})).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kelpo::vdf_bytes {

inline std::string u32(std::uint32_t value) {
  std::string out;
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// 0x00 "shortcuts" 0x00
inline std::string root(std::string_view name = "shortcuts") {
  std::string out(1, '\0');
  out += name;
  out += '\0';
  return out;
}

// 0x01 name 0x00 value 0x00
inline std::string text(std::string_view name, std::string_view value) {
  std::string out(1, '\x01');
  out += name;
  out += '\0';
  out += value;
  out += '\0';
  return out;
}

// 0x02 name 0x00 and four little-endian bytes
inline std::string number(std::string_view name, std::uint32_t value) {
  std::string out(1, '\x02');
  out += name;
  out += '\0';
  out += u32(value);
  return out;
}

// The type byte, name and 0x00, then `value` as it is: for the kinds a
// case spells out byte by byte (a float, a 64-bit number, a wide text).
inline std::string item(char type, std::string_view name, std::string_view value) {
  std::string out(1, type);
  out += name;
  out += '\0';
  out += value;
  return out;
}

// 0x07 name 0x00 and eight little-endian bytes
inline std::string u64(std::string_view name, std::uint64_t value) {
  std::string bytes;
  for (int i = 0; i < 8; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  return item('\x07', name, bytes);
}

// 0x00 name 0x00, the items, 0x08: a map inside an entry
inline std::string nested(std::string_view name, std::string_view items) {
  return item('\0', name, items) + '\x08';
}

// 0x00 "tags" 0x00, one text item per tag named by its position, 0x08
inline std::string tags(std::initializer_list<std::string_view> items) {
  std::string out("\0tags\0", 6);
  int position = 0;
  for (std::string_view item : items) out += text(std::to_string(position++), item);
  out += '\x08';
  return out;
}

// 0x00 order 0x00, the body, 0x08
inline std::string entry(std::string_view order, std::string_view body) {
  std::string out(1, '\0');
  out += order;
  out += '\0';
  out += body;
  out += '\x08';
  return out;
}

// Bytes from hex digits; blanks, line breaks and '#' comments to the end of
// a line are ignored.
inline std::string from_hex(std::string_view hex) {
  std::string out;
  int high = -1;
  bool comment = false;
  for (char c : hex) {
    if (comment) {
      comment = c != '\n';
      continue;
    }
    if (c == '#') {
      comment = true;
      continue;
    }
    if (c == ' ' || c == '\n' || c == '\t') continue;
    int digit = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
    if (digit < 0) throw std::invalid_argument("not a hex digit");
    if (high < 0) {
      high = digit;
    } else {
      out += static_cast<char>(high * 16 + digit);
      high = -1;
    }
  }
  if (high >= 0) throw std::invalid_argument("odd number of hex digits");
  return out;
}

}  // namespace kelpo::vdf_bytes
