// The main function of the test programs that draw SVGs: like kelpo's own,
// it takes the drawing role first, so SvgDrawer::this_program() draws in a
// copy of the test program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pictures/svg_drawing_role.h"

int main(int argc, char** argv) {
  if (kelpo::is_svg_drawing_role(argc, argv)) return kelpo::run_svg_drawing_role(argc, argv);
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
