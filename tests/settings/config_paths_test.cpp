// The configuration folder and the paths in it.
#include "settings/config_paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "settings_fixture.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;
using testing::SettingsWorld;

// The fixture adds nothing; tests use SettingsWorld's appdata_ folder and work() directory as they
// are.
class ConfigPaths : public SettingsWorld {};

TEST_F(ConfigPaths, UnderAppdata) {
  // All expected paths hang off the "kelpo" folder inside appdata_.
  const fs::path folder = appdata_ / "kelpo";
  EXPECT_EQ(config_folder_path(), folder);
  EXPECT_EQ(config_file_path(), folder / "config.toml");
  EXPECT_EQ(cache_file_path(), folder / "cache.json");
  EXPECT_EQ(renames_file_path(), folder / "renames.json");
  // This check must stay between the plain path calls and the folder calls: backups_folder_path
  // and thumbnails_folder_path create their folders, and with them the kelpo folder.
  EXPECT_FALSE(fs::exists(folder)) << "the path functions touch nothing";
  EXPECT_EQ(backups_folder_path(), folder / "backup");
  EXPECT_TRUE(fs::is_directory(folder / "backup"));
  EXPECT_EQ(thumbnails_folder_path(), folder / "thumbnails");
  EXPECT_TRUE(fs::is_directory(folder / "thumbnails"));
}

TEST_F(ConfigPaths, WithoutAppdataEveryPathIsABareName) {
  // APPDATA counts as absent both when unset and when its value is not valid UTF-8, so both cases
  // must give the same bare names.
  for (const std::optional<std::string>& value :
       {std::optional<std::string>(), std::optional<std::string>("C:\\Users\\\xFF")}) {
    SCOPED_TRACE(value ? "not valid UTF-8" : "unset");
    // The setting lasts one loop pass, so the second case does not inherit the first.
    testing::ScopedEnv appdata("APPDATA", value);
    EXPECT_EQ(config_folder_path(), fs::path());
    EXPECT_EQ(config_file_path(), fs::path("config.toml"));
    EXPECT_EQ(cache_file_path(), fs::path("cache.json"));
    EXPECT_EQ(renames_file_path(), fs::path("renames.json"));
    EXPECT_EQ(backups_folder_path(), fs::path("backup"));
    // An empty folder path makes the folder relative, so it is created in the working directory
    // work().
    EXPECT_TRUE(fs::is_directory(work() / "backup"));
    EXPECT_EQ(thumbnails_folder_path(), fs::path("thumbnails"));
    EXPECT_TRUE(fs::is_directory(work() / "thumbnails"));
  }
}

TEST_F(ConfigPaths, FolderCreationErrorsAreIgnored) {
  // A file at appdata_ itself blocks creating kelpo and its subfolders; the calls still return the
  // paths instead of failing.
  testing::write_file(appdata_, "a file where the folder should be");
  EXPECT_EQ(backups_folder_path(), appdata_ / "kelpo" / "backup");
  EXPECT_EQ(thumbnails_folder_path(), appdata_ / "kelpo" / "thumbnails");
}

}  // namespace
}  // namespace kelpo
