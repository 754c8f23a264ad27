// A report's location names its file from the source tree on, on every
// machine and in every build (the build's macro prefix map), so the detailed
// form never carries the folder the program was built in.
#include "core/report.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "core/runtime.h"

namespace kelpo {
namespace {

TEST(ReportLocation, NamesTheFileFromTheSourceTreeOn) {
  // One raised inside a library of src/, one in this test, and the one that
  // wraps it: each frame keeps its own location.
  const Report library = detail::report_from_exception(std::make_exception_ptr(std::runtime_error("boom")));
  const Report here("Reading the list failed");
  const Report wrapped = here.wrap("Could not import");
  struct Case {
    const char* what;
    const Report& report;
    const char* file;
  };
  const Case cases[] = {
      {"raised in src/core", library, "src/core/runtime.cpp"},
      {"raised in a test", here, "tests/core/report_test.cpp"},
      {"wrapped in a test", wrapped, "tests/core/report_test.cpp"},
  };
  for (const Case& c : cases) {
    const std::string_view file = c.report.location().file_name();
    EXPECT_EQ(file, c.file) << c.what;
    // Whatever the folder: no root, no drive, no way up.
    EXPECT_FALSE(file.starts_with('/')) << c.what << ": " << file;
    EXPECT_FALSE(file.size() > 1 && file[1] == ':') << c.what << ": " << file;
    EXPECT_EQ(file.find(".."), std::string_view::npos) << c.what << ": " << file;
    EXPECT_EQ(file.find('\\'), std::string_view::npos) << c.what << ": " << file;
  }
}

TEST(ReportLocation, TheDetailedFormListsEachFrameRelativeToTheSourceTree) {
  const Report report = Report("Reading the list failed").wrap("Could not import");
  const std::string text = report.detailed();
  const std::string::size_type at = text.find("\n\nLocation:\n");
  ASSERT_NE(at, std::string::npos) << text;
  std::string_view rest = std::string_view(text).substr(at + 12);
  int frames = 0;
  while (!rest.empty()) {
    const std::string_view line = rest.substr(0, rest.find('\n'));
    rest.remove_prefix(std::min(rest.size(), line.size() + 1));
    EXPECT_TRUE(line.starts_with("    tests/core/report_test.cpp:")) << line;
    ++frames;
  }
  EXPECT_EQ(frames, 2) << text;
}

}  // namespace
}  // namespace kelpo
