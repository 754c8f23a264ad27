// The SvgDrawer the picture tests draw with: a copy of the test program
// itself, which takes the drawing role (drawing_test_main.cpp), as kelpo
// does. Its deadline is generous: these tests are about what is drawn, and a
// loaded machine must not turn a drawing into a time-out.
#pragma once

#include <gtest/gtest.h>

#include <chrono>

#include "pictures/svg_child.h"

namespace kelpo::testing {

inline SvgDrawer patient_svg_drawer() {
  SvgDrawingBounds bounds;
  bounds.deadline = std::chrono::seconds(60);
  auto own = SvgDrawer::this_program(bounds);
  if (!own) ADD_FAILURE() << own.error();
  return own ? *own : SvgDrawer("");
}

}  // namespace kelpo::testing
