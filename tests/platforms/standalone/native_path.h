// The standalone tests write their paths with '/' and compare them in the
// system's own form.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kelpo::testing {

// A path from '/'-separated parts, with the separator of the system.
inline std::filesystem::path p(std::string_view text) {
  return std::filesystem::path(std::string(text)).make_preferred();
}

}  // namespace kelpo::testing
