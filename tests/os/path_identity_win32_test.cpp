// How Windows tells a link from the file or folder it names. Wine 8 can make
// neither junctions nor symbolic links (its reparse tags always read 0), so
// the decision is checked on the attributes and tags a listing of real ones
// reports on Windows.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include "os/path_identity.h"
#include "test_support.h"

namespace kelpo::os {
namespace {
namespace fs = std::filesystem;

// Tags from the Windows SDK (winnt.h); MinGW lacks the newer ones.
constexpr unsigned long kCloudTag = 0x9000001A;      // IO_REPARSE_TAG_CLOUD_1 (OneDrive placeholder)
constexpr unsigned long kDedupTag = 0x80000013;      // IO_REPARSE_TAG_DEDUP
constexpr unsigned long kAppLinkTag = 0x8000001B;    // IO_REPARSE_TAG_APPEXECLINK (WindowsApps alias)
constexpr unsigned long kProjFsTag = 0x9000001C;     // IO_REPARSE_TAG_PROJFS

TEST(LinkAttributes, OnlyNameSurrogateReparsePointsAreLinks) {
  constexpr unsigned long kFolder = FILE_ATTRIBUTE_DIRECTORY;
  constexpr unsigned long kReparse = FILE_ATTRIBUTE_REPARSE_POINT;
  struct Case {
    const char* name;
    unsigned long attributes;
    unsigned long tag;
    bool link;
  };
  const Case cases[] = {
      {"junction", kFolder | kReparse, IO_REPARSE_TAG_MOUNT_POINT, true},
      {"folder symbolic link", kFolder | kReparse, IO_REPARSE_TAG_SYMLINK, true},
      {"file symbolic link", FILE_ATTRIBUTE_ARCHIVE | kReparse, IO_REPARSE_TAG_SYMLINK, true},
      {"cloud placeholder folder", kFolder | kReparse, kCloudTag, false},
      {"deduplicated file", FILE_ATTRIBUTE_ARCHIVE | kReparse, kDedupTag, false},
      {"projected folder", kFolder | kReparse, kProjFsTag, false},
      {"app execution alias", FILE_ATTRIBUTE_ARCHIVE | kReparse, kAppLinkTag, false},
      {"plain folder", kFolder, 0, false},
      // Without the reparse attribute the tag field holds nothing meaningful.
      {"plain folder with a stray tag", kFolder, IO_REPARSE_TAG_MOUNT_POINT, false},
      {"plain file", FILE_ATTRIBUTE_ARCHIVE, 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_link_attributes(c.attributes, c.tag), c.link) << c.name;
}

TEST(LinkEntry, RealFilesAndFoldersAreNotLinks) {
  testing::TempDir dir;
  testing::write_file(dir / "folder" / "file.exe", "MZ");
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir.path())) {
    std::error_code error;
    EXPECT_FALSE(is_link_entry(entry, error)) << entry.path();
    EXPECT_FALSE(error) << entry.path();
  }
  // An entry whose file went away since the listing has no type to read.
  const fs::directory_entry gone(dir / "gone");
  std::error_code error;
  EXPECT_FALSE(is_link_entry(gone, error));
  EXPECT_TRUE(error);
}

}  // namespace
}  // namespace kelpo::os
