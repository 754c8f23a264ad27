/*
 * Maps the itch folder field to and from the optional `location`: an absent location shows as
 * empty text, and empty text makes it absent again.
 */
#include "platforms/itch/location_field.h"

namespace kelpo {

std::string itch_location_field_text(const ItchSettings& settings) {
  return settings.location.value_or("");
}

void apply_itch_location_edit(ItchSettings& settings, std::string_view field_text) {
  if (field_text.empty()) {
    settings.location.reset();
  } else {
    settings.location = std::string(field_text);
  }
}

bool itch_location_offers_reset(std::string_view field_text) { return !field_text.empty(); }

}  // namespace kelpo
