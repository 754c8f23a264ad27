/*
 * A path holding a blank gets double quotes so Steam keeps it whole.
 */
#include "platforms/launch_text.h"

#include <fmt/format.h>

namespace kelpo {

std::string quote_if_blank(std::string_view text) {
  if (text.find(' ') != std::string_view::npos && !text.starts_with('"')) {
    return fmt::format("\"{}\"", text);
  }
  return std::string(text);
}

}  // namespace kelpo
