/*
 * Builds the report a platform gives when scanning it is not available, naming the platform and
 * the caller's source location.
 */
#include "platforms/game_source.h"

#include <fmt/format.h>

namespace kelpo {

Report scan_not_available(std::string_view platform_name, std::source_location location) {
  return Report(fmt::format("Scanning {} games is not available in this version", platform_name),
                location);
}

}  // namespace kelpo
