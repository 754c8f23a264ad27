#include <gtest/gtest.h>

#include "os/read_file.h"

namespace kelpo::os {
namespace {

// Files under /proc report a size of 0 but have contents; reading must go
// to the real end, past the room reserved from the reported size.
TEST(ReadFilePosix, FilesOfUnknownSizeAreReadToTheirEnd) {
  const auto status = read_file("/proc/self/status");
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->starts_with("Name:"));
  EXPECT_TRUE(status->ends_with("\n"));
  EXPECT_NE(status->find("VmRSS:"), std::string::npos);
  EXPECT_TRUE(read_large_file("/proc/self/status")->starts_with("Name:"));
}

}  // namespace
}  // namespace kelpo::os
