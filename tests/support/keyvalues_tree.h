// A strict reader of binary KeyValues, written apart from Kelpo's shortcuts
// reader so that tests and the fuzz target can check what Kelpo writes the
// way any other reader of the format would see it. It knows the format, not
// shortcuts: items of a type byte, a name up to 0x00 and a value; 0x00 opens
// a map, closed by 0x08, at any depth; 0x01 is a text up to 0x00; 0x02
// (32-bit number), 0x03 (float), 0x04 (pointer) and 0x06 (colour) take four
// bytes; 0x07 and 0x0A (64-bit numbers) eight. Any other type byte, a value
// cut short or a map left open is damage. Header only, no dependency: the
// fuzz target includes it too.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelpo::testing {

struct KeyValue {
  char type = 0;
  std::string name;
  std::string value;            // a text, or the bytes of a number; empty for a map
  std::vector<KeyValue> items;  // of a map
  bool operator==(const KeyValue&) const = default;
};

namespace keyvalues_detail {

inline bool read_cstring(std::string_view bytes, std::size_t& pos, std::string& out) {
  const std::size_t nul = bytes.find('\0', pos);
  if (nul == std::string_view::npos) return false;
  out.assign(bytes.substr(pos, nul - pos));
  pos = nul + 1;
  return true;
}

inline std::size_t fixed_size(char type) {
  switch (type) {
    case 0x02: case 0x03: case 0x04: case 0x06: return 4;
    case 0x07: case 0x0A: return 8;
    default: return 0;
  }
}

}  // namespace keyvalues_detail

// The items of the map whose first item starts at `pos`, read up to and
// including the map's closing 0x08; `pos` then points past it. Nullopt when
// the bytes are not such a map. Maps nest through a stack of its own, not
// through recursion, so a deep input costs no call stack.
inline std::optional<std::vector<KeyValue>> read_map_items(std::string_view bytes,
                                                           std::size_t& pos) {
  using namespace keyvalues_detail;
  std::vector<KeyValue> top;
  std::vector<std::vector<KeyValue>*> open{&top};
  std::size_t at = pos;
  while (!open.empty()) {
    if (at >= bytes.size()) return std::nullopt;
    const char type = bytes[at++];
    if (type == 0x08) {
      open.pop_back();
      continue;
    }
    KeyValue item;
    item.type = type;
    if (!read_cstring(bytes, at, item.name)) return std::nullopt;
    if (type == 0x00) {
      open.back()->push_back(std::move(item));
      open.push_back(&open.back()->back().items);
      continue;
    }
    if (type == 0x01) {
      if (!read_cstring(bytes, at, item.value)) return std::nullopt;
    } else {
      const std::size_t size = fixed_size(type);
      if (size == 0 || bytes.size() - at < size) return std::nullopt;
      item.value.assign(bytes.substr(at, size));
      at += size;
    }
    open.back()->push_back(std::move(item));
  }
  pos = at;
  return top;
}

// A whole file: its top-level items, the 0x08 that ends them, and nothing
// after (as a strict reader that refuses trailing bytes reads it).
inline std::optional<std::vector<KeyValue>> read_keyvalues_file(std::string_view bytes) {
  std::size_t pos = 0;
  auto items = read_map_items(bytes, pos);
  if (!items || pos != bytes.size()) return std::nullopt;
  return items;
}

}  // namespace kelpo::testing
