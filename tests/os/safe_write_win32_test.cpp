// The safe write on Windows: a replaced file keeps its attributes, and a
// write that cannot finish leaves the old bytes.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "os/safe_write.h"
#include "test_support.h"

namespace kelpo::os {
namespace {
namespace fs = std::filesystem;
using kelpo::testing::TempDir;
using kelpo::testing::write_file;

std::error_code windows_error(DWORD code) {
  return std::error_code(static_cast<int>(code), std::system_category());
}

DWORD attributes_of(const fs::path& path) { return GetFileAttributesW(path.c_str()); }

std::vector<std::string> names_in_folder(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SafeWriteWindows, ReplacesOrCreatesTheWholeFileAndLeavesNoTempFile) {
  TempDir dir;
  write_file(dir / "a.txt", "old contents that are longer");
  ASSERT_TRUE(write_file_atomically(dir / "a.txt", "new"));
  EXPECT_EQ(testing::read_file(dir / "a.txt"), "new");
  ASSERT_TRUE(write_file_atomically(dir / "b.txt", "fresh"));
  EXPECT_EQ(testing::read_file(dir / "b.txt"), "fresh");
  EXPECT_EQ(names_in_folder(dir.path()), (std::vector<std::string>{"a.txt", "b.txt"}));
}

// The temporary file is made hidden; that must never reach the file written.
// A hidden file stays hidden and keeps its other attributes.
TEST(SafeWriteWindows, ReplacedFileKeepsItsAttributesAndNewFilesAreNotHidden) {
  struct Case {
    const char* name;
    std::optional<DWORD> before;  // nullopt: no file there yet
    DWORD expected;               // of HIDDEN | SYSTEM
  };
  const Case cases[] = {
      {"new file", std::nullopt, 0},
      {"normal file", FILE_ATTRIBUTE_NORMAL, 0},
      {"hidden file", FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN},
      {"hidden system file", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM,
       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path target = dir / "shortcuts.vdf";
    if (c.before) {
      write_file(target, "old");
      ASSERT_TRUE(SetFileAttributesW(target.c_str(), *c.before));
    }
    for (int round = 0; round < 2; ++round) {  // a second write must not change them either
      ASSERT_TRUE(write_file_atomically(target, "new"));
      EXPECT_EQ(testing::read_file(target), "new");
      const DWORD after = attributes_of(target);
      ASSERT_NE(after, INVALID_FILE_ATTRIBUTES);
      EXPECT_EQ(after & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), c.expected)
          << "attributes 0x" << std::hex << after;
    }
    EXPECT_EQ(names_in_folder(dir.path()), std::vector<std::string>{"shortcuts.vdf"});
  }
}

TEST(SafeWriteWindows, ReadOnlyFileIsRefusedAndKept) {
  TempDir dir;
  const fs::path target = dir / "config.toml";
  write_file(target, "old");
  ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
  auto result = write_file_atomically(target, "new");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().stage, WriteStage::Create);
  EXPECT_EQ(result.error().error, windows_error(ERROR_ACCESS_DENIED));
  EXPECT_EQ(testing::read_file(target), "old");
  EXPECT_NE(attributes_of(target) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(names_in_folder(dir.path()), std::vector<std::string>{"config.toml"});
  SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);  // so the folder can go
}

// Steam or a virus scanner may hold shortcuts.vdf open. Whatever the
// system allows, the file then holds the old bytes or the new ones, never a
// mix, the result says which, and no temporary file is left. Opened without
// delete sharing, it cannot be replaced, so the write fails. (Windows
// replaces a file opened with delete sharing; Wine 8 refuses that too.)
TEST(SafeWriteWindows, FileHeldOpenByAnotherProgram) {
  struct Case {
    const char* name;
    DWORD sharing;
    bool may_replace;
  };
  const Case cases[] = {
      {"shared for deletion", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true},
      {"shared for reading only", FILE_SHARE_READ, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path target = dir / "shortcuts.vdf";
    write_file(target, "old");
    HANDLE held = CreateFileW(target.c_str(), GENERIC_READ, c.sharing, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    auto result = write_file_atomically(target, "new");
    CloseHandle(held);
    if (result) {
      EXPECT_TRUE(c.may_replace);
      EXPECT_EQ(testing::read_file(target), "new");
    } else {
      EXPECT_EQ(result.error().stage, WriteStage::Create);
      EXPECT_EQ(testing::read_file(target), "old");
    }
    EXPECT_EQ(names_in_folder(dir.path()), std::vector<std::string>{"shortcuts.vdf"});
  }
}

TEST(SafeWriteWindows, MissingFolderOrAFolderInPlaceIsACreateFailure) {
  TempDir dir;
  auto missing = write_file_atomically(dir / "missing" / "a.txt", "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().stage, WriteStage::Create);
  EXPECT_EQ(missing.error().error, windows_error(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(fs::exists(dir / "missing"));

  fs::create_directory(dir / "a.txt");
  auto folder = write_file_atomically(dir / "a.txt", "x");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().stage, WriteStage::Create);
  EXPECT_TRUE(fs::is_directory(dir / "a.txt"));
  EXPECT_EQ(names_in_folder(dir.path()), std::vector<std::string>{"a.txt"});
}

}  // namespace
}  // namespace kelpo::os
