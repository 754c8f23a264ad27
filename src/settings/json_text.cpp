/*
 * Wraps nlohmann's parser so that bad input comes back as a failed Result instead of an exception.
 */
#include "settings/json_text.h"

#include <exception>

#include <fmt/format.h>

namespace kelpo {

Result<nlohmann::json> parse_json_text(std::string_view text) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& error) {
    // The library's byte position goes into the report; the text itself is never quoted.
    return fail(fmt::format("it is not valid JSON (fault at byte {})", error.byte));
  } catch (const std::exception&) {
    return fail("it is not valid JSON");
  }
}

}  // namespace kelpo
