// What the itch settings panel's folder field does, apart from drawing it:
// the text it shows, what an edit stores, and when "Reset" is offered.
//
// Pure; the panel calls these on the main thread.
#pragma once

#include <string>
#include <string_view>

#include "platforms/platform_settings.h"

namespace kelpo {

// The field's text: `location`, or empty when it is absent.
std::string itch_location_field_text(const ItchSettings& settings);

// After the user changed the field: a non-empty text becomes `location` as it
// is (no trimming); an empty one makes it absent, so the default folder is
// used again.
void apply_itch_location_edit(ItchSettings& settings, std::string_view field_text);

// "Reset" (which makes `location` absent) is shown only while the field holds
// text.
bool itch_location_offers_reset(std::string_view field_text);

}  // namespace kelpo
