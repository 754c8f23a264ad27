// The sink of a run's standard-error lines: every line is printed, one call
// each; a keeping sink also holds them, in order, up to its bound, and counts
// the rest; without a sink a line is only printed.
#include "core/error_lines.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace kelpo {
namespace {

TEST(ErrorLines, PrintsEveryLineAndKeepsThemUpToItsBound) {
  struct Case {
    const char* label;
    ErrorLines::Keep keep;
    std::size_t lines;
    std::size_t kept, not_kept;
  };
  const Case cases[] = {
      {"kept", ErrorLines::Keep::Yes, 3, 3, 0},
      {"past the bound", ErrorLines::Keep::Yes, ErrorLines::kKeptLines + 5, ErrorLines::kKeptLines, 5},
      {"printed only", ErrorLines::Keep::No, 3, 0, 0},
  };
  for (const Case& c : cases) {
    ErrorLines sink(c.keep);
    ::testing::internal::CaptureStderr();
    for (std::size_t i = 0; i < c.lines; ++i) sink.print(fmt::format("line {}", i));
    const std::string printed = ::testing::internal::GetCapturedStderr();
    std::string expected;
    for (std::size_t i = 0; i < c.lines; ++i) expected += fmt::format("line {}\n", i);
    EXPECT_EQ(printed, expected) << c.label;
    const std::vector<std::string> kept = sink.kept();
    ASSERT_EQ(kept.size(), c.kept) << c.label;
    for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i], fmt::format("line {}", i)) << c.label;
    EXPECT_EQ(sink.not_kept(), c.not_kept) << c.label;
  }

  ::testing::internal::CaptureStderr();
  print_error_line(nullptr, "no sink");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "no sink\n");
}

// A failure's detailed form goes to standard error whole; the window keeps
// the form it was given for users, always as one line.
TEST(ErrorLines, KeepsWhatTheWindowShowsAsOneLineAndPrintsTheDetailedForm) {
  struct Case {
    const char* label;
    std::string printed, shown, kept;
  };
  const Case cases[] = {
      {"a plain form", "[src/a.cpp:3] Failed\n\nLocation:\n    src/b.cpp:4", "Error downloading x: Failed",
       "Error downloading x: Failed"},
      {"breaks in what is shown", "detailed", "first\n\nsecond\r\nthird\n", "first second third "},
  };
  for (const Case& c : cases) {
    ErrorLines sink(ErrorLines::Keep::Yes);
    ::testing::internal::CaptureStderr();
    print_error_line(&sink, c.printed, c.shown);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.printed + "\n") << c.label;
    EXPECT_EQ(sink.kept(), std::vector<std::string>{c.kept}) << c.label;
  }
  ErrorLines quiet(ErrorLines::Keep::No);
  ::testing::internal::CaptureStderr();
  print_error_line(&quiet, "detailed", "shown");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "detailed\n");
  EXPECT_TRUE(quiet.kept().empty());
}

}  // namespace
}  // namespace kelpo
