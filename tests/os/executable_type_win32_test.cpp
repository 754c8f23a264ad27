#include <gtest/gtest.h>

#include "os/executable_type.h"
#include "test_support.h"

namespace kelpo::os {
namespace {
using kelpo::testing::fake_program;
using kelpo::testing::TempDir;
using kelpo::testing::write_file;

// Windows judges by the file's content (GetBinaryTypeW): a real program under
// any name counts, text under a program's name does not.
TEST(ExecutableTypeWindows, JudgesByTheFileNotTheName) {
  TempDir dir;
  std::filesystem::copy_file(fake_program(), dir / "game.dat");
  write_file(dir / "readme.exe", "This is not a program");
  write_file(dir / "empty.exe", "");
  std::filesystem::create_directory(dir / "folder.exe");
  struct Case {
    std::string name;
    bool expected;
  };
  const Case cases[] = {{"game.dat", true}, {"readme.exe", false}, {"empty.exe", false},
                        {"folder.exe", false}, {"missing.exe", false}};
  for (const Case& c : cases) EXPECT_EQ(is_executable_binary(dir / c.name), c.expected) << c.name;
  EXPECT_TRUE(is_executable_binary(fake_program()));
}

}  // namespace
}  // namespace kelpo::os
