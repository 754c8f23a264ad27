/*
 * Checks that env_var returns a variable's value only when it is set and valid UTF-8, and nullopt
 * otherwise; an empty value counts as set and comes back as an empty string.
 */
#include "os/environment.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace kelpo::os {
namespace {

using kelpo::testing::ScopedEnv;

TEST(Environment, TreatsUnsetAndNonUnicodeValuesAsUnset) {
  struct Case {
    std::string name;
    std::optional<std::string> value;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"plain", "C:\\Users\\me\\AppData\\Roaming", "C:\\Users\\me\\AppData\\Roaming"},
      {"non-ASCII", "/home/j\xC3\xB6rg", "/home/j\xC3\xB6rg"},
      {"empty", "", ""},
      {"unset", std::nullopt, std::nullopt},
      {"not UTF-8", "/home/j\xF6rg", std::nullopt},
  };
  for (const auto& c : cases) {
    // One variable name is reused for every case, and each iteration's ScopedEnv gives it that
    // case's value.
    ScopedEnv variable("KELPO_TEST_VARIABLE", c.value);
    EXPECT_EQ(env_var("KELPO_TEST_VARIABLE"), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace kelpo::os
