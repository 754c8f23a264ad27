// Opening a web address: only http and https addresses reach the handler,
// and the address arrives as one argument.
#include "os/browser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "test_support.h"

namespace kelpo {
namespace {
using kelpo::testing::ScopedEnv;
using kelpo::testing::TempDir;

TEST(Browser, TellsWebAddressesApart) {
  struct Case {
    const char* address;
    bool web;
  };
  const Case cases[] = {
      {"https://www.steamgriddb.com/profile/preferences/api", true},
      {"http://localhost:8080/", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https://example.com/a b", false},
      {"https://example.com/\n--help", false},
      {"HTTPS://example.com", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(os::is_web_address(c.address), c.web) << c.address;
}

#ifndef _WIN32
// Elsewhere than on Windows the handler is xdg-open, found on PATH.
TEST(Browser, HandsTheAddressToXdgOpenAsOneArgument) {
  TempDir dir;
  const auto log = dir / "arguments.txt";
  const auto opener = dir / "xdg-open";
  testing::write_file(opener, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log.string() + "'; done\n");
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  ScopedEnv path("PATH", dir.path().string());

  ASSERT_TRUE(os::open_in_browser("https://example.com/?q=a;b&c=$(x)"));
  for (int i = 0; i < 200 && !std::filesystem::exists(log); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(testing::read_file(log), "https://example.com/?q=a;b&c=$(x)\n");

  auto refused = os::open_in_browser("file:///etc/passwd");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "not a web address");
}

// The opener's exit status is its verdict: one that cannot hand the address
// to a browser (as xdg-open with BROWSER=/bin/false) fails the call.
TEST(Browser, AnOpenerThatFailsFailsTheCall) {
  struct Case {
    const char* script;
    const char* error;  // "" = opened
  };
  const Case cases[] = {
      {"#!/bin/sh\nexit 0\n", ""},
      {"#!/bin/sh\nexit 3\n", "xdg-open failed (exit code: 3)"},
      {"#!/bin/sh\nkill -9 $$\n", "xdg-open failed (signal: 9 (SIGKILL))"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const auto opener = dir / "xdg-open";
    testing::write_file(opener, c.script);
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    ScopedEnv path("PATH", dir.path().string());
    auto opened = os::open_in_browser("https://example.com/");
    EXPECT_EQ(opened ? std::string() : opened.error(), c.error) << c.script;
  }
}

TEST(Browser, FailsWithoutAHandler) {
  TempDir dir;
  ScopedEnv path("PATH", dir.path().string());
  auto opened = os::open_in_browser("https://example.com/");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "xdg-open was not found");
}
#endif

}  // namespace
}  // namespace kelpo
