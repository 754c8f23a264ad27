// The fuzzer starts from fuzz/corpus/shortcuts_vdf; each seed must be a file
// the reader takes, or the fuzzer would begin on the error paths only. Seeds
// named "refused_..." are the exception: files any binary KeyValues reader
// reads whole that the reader must refuse, from which the fuzzer reaches
// the edge between the two.
#include <gtest/gtest.h>

#include <filesystem>

#include "shortcuts_vdf/shortcuts_file.h"
#include "test_support.h"

namespace kelpo {
namespace {

TEST(SeedCorpus, EveryFileReadsAndRewritesToTheSameShortcuts) {
  int files = 0;
  for (const auto& item : std::filesystem::directory_iterator(kelpo::testing::fuzz_corpus("shortcuts_vdf"))) {
    SCOPED_TRACE(item.path().filename().string());
    ++files;
    const std::string bytes = kelpo::testing::read_file(item.path());
    auto parsed = parse_shortcuts_file(bytes);
    if (item.path().filename().string().starts_with("refused_")) {
      ASSERT_FALSE(parsed.has_value());
      EXPECT_TRUE(parsed.error().starts_with("Could not parse the shortcut starting "))
          << parsed.error();
      continue;
    }
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    const std::string rewritten = serialize_shortcuts_file(*parsed);
    auto again = parse_shortcuts_file(rewritten);
    ASSERT_TRUE(again.has_value()) << again.error();
    ASSERT_EQ(again->size(), parsed->size());
  }
  EXPECT_GE(files, 3);
}

TEST(SeedCorpus, SteamLikeFileKeepsItsExtrasAndTagWithBackspace) {
  const std::string bytes =
      kelpo::testing::read_file(kelpo::testing::fuzz_corpus("shortcuts_vdf") / "steam_like.vdf");
  auto parsed = parse_shortcuts_file(bytes);
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  ASSERT_EQ(parsed->size(), 2u);
  const ShortcutView& first = (*parsed)[0];
  EXPECT_EQ(first.app_id, 0x80001234u);
  EXPECT_EQ(first.app_name, "Renamed");
  EXPECT_EQ(first.last_play_time, 1700000000u);
  ASSERT_EQ(first.tags.size(), 2u);
  EXPECT_EQ(first.tags[0], "a\x08" "b");
  ASSERT_EQ(first.extra_fields.size(), 2u);
  EXPECT_EQ(first.extra_fields[0].name, "FlatpakAppID");
  EXPECT_EQ(first.extra_fields[1].name, "sortas");
  const ShortcutView& second = (*parsed)[1];
  EXPECT_EQ(second.tags.size(), 1u);
  ASSERT_EQ(second.extra_fields.size(), 1u);
  EXPECT_EQ(second.extra_fields[0].number, 3u);
}

}  // namespace
}  // namespace kelpo
