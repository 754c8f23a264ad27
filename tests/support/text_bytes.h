// The bytes of a std::string, as the pictures' readers take them.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kelpo::testing {

inline std::span<const std::uint8_t> as_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace kelpo::testing
