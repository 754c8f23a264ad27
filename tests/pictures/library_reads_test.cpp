// Every library reads no more of a picture than Kelpo's walk of it counted,
// on the odd layouts the fuzzer starts from, as the fuzz target checks on
// every input that decodes.
#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>

#include "library_reads.h"
#include "odd_pictures.h"
#include "pictures/decode.h"
#include "test_support.h"
#include "text_bytes.h"

namespace kelpo {
namespace {

using testing::as_bytes;

TEST(LibraryReads, OddLayoutsDecodeAsExpectedAndNoLibraryReadsPastTheWalk) {
  for (const testing::OddPicture& picture : testing::odd_pictures()) {
    auto decoded = decode_picture(as_bytes(picture.bytes));
    if (picture.frames == 0) {
      EXPECT_FALSE(decoded) << picture.name;
      continue;
    }
    ASSERT_TRUE(decoded) << picture.name << ": " << decoded.error();
    EXPECT_EQ(decoded->frames.size(), picture.frames) << picture.name;
    const auto read_past = testing::library_read_past_walk(as_bytes(picture.bytes));
    EXPECT_FALSE(read_past) << picture.name << ": " << read_past.value_or("");
  }
}

// The fuzzer starts from the same layouts, so they can be made again.
TEST(LibraryReads, CorpusSeedsAreTheOddLayouts) {
  for (const testing::OddPicture& picture : testing::odd_pictures()) {
    const std::string bytes = testing::read_file(testing::fuzz_corpus("pictures") / picture.name);
    EXPECT_TRUE(bytes == picture.bytes) << picture.name << " is not what odd_pictures() makes";
  }
}

}  // namespace
}  // namespace kelpo
