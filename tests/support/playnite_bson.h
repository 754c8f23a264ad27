// LiteDB-like bytes for the Playnite tests: BSON documents as Playnite's
// games.db holds them, with the keys the scanner looks for.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelpo::testing {

inline std::string int32_bytes(std::uint32_t value) {
  std::string out;
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

inline std::string key(char type, std::string_view name) {
  return std::string(1, type) + std::string(name) + std::string(1, '\0');
}

inline std::string bson_string(std::string_view name, std::string_view text) {
  return key(0x02, name) + int32_bytes(static_cast<std::uint32_t>(text.size() + 1)) +
         std::string(text) + std::string(1, '\0');
}

inline std::string bson_bool(std::string_view name, bool value) {
  return key(0x08, name) + std::string(1, value ? '\1' : '\0');
}

// A binary GUID, as LiteDB stores Playnite's ids.
inline std::string bson_guid(std::string_view name, unsigned char seed) {
  std::string guid;
  for (int i = 0; i < 16; ++i) guid += static_cast<char>(seed + i * 3);
  return key(0x05, name) + int32_bytes(16) + std::string(1, '\x04') + guid;
}

inline std::string bson_document(std::string_view elements) {
  return int32_bytes(static_cast<std::uint32_t>(elements.size() + 5)) + std::string(elements) +
         std::string(1, '\0');
}

// A Playnite game document. An empty `id` leaves the image paths out.
inline std::string playnite_game(std::string_view id, std::string_view name, bool installed,
                                 unsigned char seed = 0x10) {
  std::string elements = bson_guid("_id", seed) + bson_string("Description", "<p>A game.</p>");
  if (!id.empty()) {
    elements += bson_string("BackgroundImage", std::string(id) + "\\bg.jpg");
    elements += bson_string("CoverImage", std::string(id) + "\\cover.jpg");
  }
  elements += bson_bool("IsInstalled", installed) + bson_string("InstallDirectory", "C:\\Games") +
              bson_string("InstallSizeGroup", "Medium") + bson_string("Name", name) +
              bson_string("SortingName", name);
  return bson_document(elements);
}

}  // namespace kelpo::testing
