/*
 * Checks the fixed order of kAllImageKinds and the two names each kind maps to, by walking a table
 * of expected rows beside the list.
 */
#include "steamgriddb/image_kind.h"

#include <gtest/gtest.h>

namespace kelpo {
namespace {

TEST(ImageKind, SixKindsInOrderWithTheirNames) {
  struct Row {
    ImageKind kind;
    std::string_view display, variant;
  };
  const Row rows[] = {
      {ImageKind::Hero, "Hero", "Hero"},
      {ImageKind::Grid, "Grid", "Grid"},
      {ImageKind::WideGrid, "Wide Grid", "WideGrid"},
      {ImageKind::Logo, "Logo", "Logo"},
      {ImageKind::BigPicture, "Big Picture", "BigPicture"},
      {ImageKind::Icon, "Icon", "Icon"},
  };
  // Asserting the size first stops the loop from indexing past kAllImageKinds when a kind is added
  // or removed.
  ASSERT_EQ(kAllImageKinds.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].display);
    EXPECT_EQ(kAllImageKinds[i], rows[i].kind);
    EXPECT_EQ(display_name(rows[i].kind), rows[i].display);
    EXPECT_EQ(variant_name(rows[i].kind), rows[i].variant);
  }
}

}  // namespace
}  // namespace kelpo
