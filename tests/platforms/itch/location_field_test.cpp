// The itch settings panel's folder field without drawing it.
#include "platforms/itch/location_field.h"

#include <gtest/gtest.h>

namespace kelpo {
namespace {

TEST(ItchLocationField, EditsStoreTheTextOrTheDefault) {
  struct Case {
    std::optional<std::string> before;
    const char* typed;
    std::optional<std::string> after;
    bool reset_offered;
  };
  const Case cases[] = {
      {std::nullopt, "D:\\itch", "D:\\itch", true},
      {"D:\\itch", "", std::nullopt, false},   // clearing the field means the default folder
      {"D:\\itch", "  ", "  ", true},          // no trimming
      {std::nullopt, "", std::nullopt, false},
  };
  for (const Case& c : cases) {
    ItchSettings settings{true, c.before};
    EXPECT_EQ(itch_location_field_text(settings), c.before.value_or(""));
    apply_itch_location_edit(settings, c.typed);
    EXPECT_EQ(settings.location, c.after) << c.typed;
    EXPECT_EQ(itch_location_offers_reset(c.typed), c.reset_offered) << c.typed;
  }
}

}  // namespace
}  // namespace kelpo
