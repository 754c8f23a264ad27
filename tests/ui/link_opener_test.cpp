// The links' opener: a click returns at once while the opener waits for the
// system's verdict; the verdict arrives on the opener's thread, wakes the
// window, and a failure is kept until a later open of the address succeeds.
#include "ui/link_opener.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace kelpo {
namespace {

constexpr auto kGenerous = std::chrono::minutes(1);

// An opener that gives the verdicts a test hands it, one per call, and counts
// its calls.
struct GatedOpener {
  std::vector<std::shared_future<std::expected<void, std::string>>> verdicts;
  std::atomic<int> calls{0};
  std::vector<std::promise<std::expected<void, std::string>>> gates;

  GatedOpener() {
    for (int i = 0; i < 4; ++i) {
      gates.emplace_back();
      verdicts.push_back(gates.back().get_future().share());
    }
  }
  ui::LinkOpener::Opener opener() {
    return [this](std::string_view) {
      const int call = calls++;
      return verdicts.at(static_cast<std::size_t>(call)).get();
    };
  }
};

TEST(LinkOpener, AClickReturnsBeforeTheVerdictAndTheVerdictWakesTheWindow) {
  GatedOpener gated;
  std::atomic<int> wakes{0};
  ui::LinkOpener links(gated.opener(), [&] { ++wakes; });
  const std::string address = "https://example.com/";

  links.open(address);  // returns while the opener waits on its gate
  links.open(address);  // a second click while it runs starts nothing
  EXPECT_FALSE(links.failure(address));
  EXPECT_FALSE(links.wait_until_idle(std::chrono::steady_clock::now())) << "the opener is still waiting";
  gated.gates[0].set_value(std::unexpected(std::string("xdg-open failed (exit code: 3)")));
  ASSERT_TRUE(links.wait_until_idle(std::chrono::steady_clock::now() + kGenerous));
  EXPECT_EQ(links.failure(address), "Could not open https://example.com/ in the browser: xdg-open failed (exit code: 3)");
  EXPECT_EQ(gated.calls.load(), 1);

  // A later open that succeeds clears the failure.
  gated.gates[1].set_value({});
  links.open(address);
  ASSERT_TRUE(links.wait_until_idle(std::chrono::steady_clock::now() + kGenerous));
  EXPECT_FALSE(links.failure(address));
  EXPECT_EQ(gated.calls.load(), 2);
  EXPECT_EQ(wakes.load(), 2) << "each verdict wakes the window";
}

}  // namespace
}  // namespace kelpo
