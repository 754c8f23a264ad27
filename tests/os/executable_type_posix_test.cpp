/*
 * Checks that is_executable_binary decides from a file's leading bytes and not from its extension:
 * an MZ or ELF header or a #! line counts, while plain text, an empty file, a lone M, a missing
 * path and a folder do not.
 */
#include "os/executable_type.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace kelpo::os {
namespace {

using kelpo::testing::TempDir;
using kelpo::testing::write_file;

TEST(ExecutableType, JudgesByTheFileHeaderNotTheName) {
  TempDir dir;
  struct Case {
    std::string name;
    std::optional<std::string> content;  // nullopt: nothing is created
    bool expected;
  };
  const Case cases[] = {
      {"game.exe", std::string("MZ\x90\x00\x03", 5), true},
      {"game", std::string("MZ"), true},
      {"game.x86_64", std::string("\x7f" "ELF\x02\x01", 6), true},
      {"start.sh", std::string("#!/bin/sh\nexec ./game\n"), true},
      {"readme.exe", std::string("This is not a program"), false},
      {"empty.exe", std::string(), false},
      {"M.exe", std::string("M"), false},
      {"missing.exe", std::nullopt, false},
  };
  for (const auto& c : cases) {
    // Cases with nullopt content are never written, so their path stays missing.
    if (c.content) write_file(dir / c.name, *c.content);
    EXPECT_EQ(is_executable_binary(dir / c.name), c.expected) << c.name;
  }
  std::filesystem::create_directory(dir / "folder.exe");
  EXPECT_FALSE(is_executable_binary(dir / "folder.exe"));
}

}  // namespace
}  // namespace kelpo::os
