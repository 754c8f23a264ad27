// The Backup page: the list, a new backup, and a restore by a click.
#include "ui/backup_page.h"

#include <gtest/gtest.h>

#include "app/backups.h"
#include "core/text.h"
#include "headless_ui.h"
#include "ui_world.h"

namespace kelpo {
namespace {
using testing::HeadlessUi;
using testing::UiWorld;
namespace fs = std::filesystem;

struct BackupWorld : UiWorld {
  fs::path backups = config / "backup";
  HeadlessUi ui;
  // Setting the page here makes every frame of the headless UI draw the Backup page, so tests only
  // need to draw and click.
  BackupWorld() { app.page = MenuPage::Backup; }
  // Writes the shortcuts bytes straight into the backup folder without going through the app, and
  // returns the full path that the page is expected to show as a clickable entry.
  fs::path add_backup(const std::string& name, const std::vector<ShortcutRecord>& shortcuts) {
    testing::write_file(backups / name, testing::shortcuts_file_bytes(shortcuts));
    return backups / name;
  }
};

TEST(BackupPage, WithoutBackupsSaysSo) {
  BackupWorld world;
  // A single frame with no users and no files must already show the heading, the create button and
  // the empty-list notice.
  world.ui.frame(world.app);
  EXPECT_TRUE(world.ui.shows("Backups"));
  EXPECT_TRUE(world.ui.shows("Click here to create a new backup"));
  EXPECT_TRUE(world.ui.shows("No backups found, they will be created every time you run import"));
}

TEST(BackupPage, CreateButtonBacksUpAndListsAtOnce) {
  BackupWorld world;
  world.add_user("111", {testing::hand_made("Hand Made")});
  world.ui.frame(world.app);
  world.ui.click(world.app, "Click here to create a new backup");
  // The click alone must have filled the backup list, with no second frame drawn in between.
  ASSERT_TRUE(world.app.backups);
  ASSERT_EQ(world.app.backups->size(), 1u);
  // The user id begins the file name, so the new backup for user 111 starts with "111-".
  EXPECT_TRUE(path_text((*world.app.backups)[0].filename()).starts_with("111-"));
  // The list entry is checked without another frame, so the click must bring the new path onto the
  // screen at once.
  EXPECT_TRUE(world.ui.shows(path_text((*world.app.backups)[0])));
}

TEST(BackupPage, ClickingABackupRestoresIt) {
  BackupWorld world;
  world.add_user("111", {testing::hand_made("Current")});
  const fs::path backup = world.add_backup("111-2024-01-01-00-00-00-shortcuts.vdf", {testing::hand_made("Old")});
  world.ui.frame(world.app);
  world.ui.click(world.app, path_text(backup));
  ASSERT_EQ(world.shortcuts_of("111").size(), 1u);
  EXPECT_EQ(world.shortcuts_of("111")[0].app_name, "Old");
  EXPECT_EQ(world.app.last_restored, backup);
  // A fresh frame is drawn so the page can render the notice that follows from last_restored.
  world.ui.frame(world.app);
  EXPECT_TRUE(world.ui.shows("Last restored " + quote_path(backup)));
  EXPECT_FALSE(world.app.notices.restore_error);
}

// A restore backs up the current files first; the list shows those backups
// at once, with the restored path in full above it.
TEST(BackupPage, ARestoreListsTheBackupsItMade) {
  BackupWorld world;
  world.add_user("111", {testing::hand_made("Current")});
  world.add_user("222", {testing::hand_made("Other")});
  const fs::path backup = world.add_backup("111-2024-01-01-00-00-00-shortcuts.vdf", {testing::hand_made("Old")});
  world.ui.frame(world.app);
  // The first frame has already read the folder, which at this point holds only the one file added
  // above.
  ASSERT_EQ(world.app.backups->size(), 1u);
  world.ui.click(world.app, path_text(backup));
  world.ui.frame(world.app);
  ASSERT_TRUE(world.app.backups);
  // One new backup per user at least (the restore may keep one more of its
  // own, a second later): the list is the folder as it is now.
  EXPECT_GE(world.app.backups->size(), 3u);
  // The list must match a fresh read of the folder, not merely the old list with new entries
  // added.
  EXPECT_EQ(*world.app.backups, list_backups());
  for (const fs::path& listed : *world.app.backups) EXPECT_TRUE(world.ui.shows(path_text(listed))) << listed;
  EXPECT_EQ(world.app.backups->back(), backup) << "newest first, by user";
}

// A restore while an import runs would be written over by the import, or
// would undo it: it waits, and says so.
TEST(BackupPage, RestoreRefusesWhileAnImportRuns) {
  BackupWorld world;
  world.add_user("111", {testing::hand_made("Current")});
  const fs::path backup = world.add_backup("111-2024-01-01-00-00-00-shortcuts.vdf", {testing::hand_made("Old")});
  // The flag is shared through a pointer, so setting it here looks to the page exactly like an
  // import running elsewhere.
  world.app.import_running->store(true);
  world.ui.frame(world.app);
  world.ui.click(world.app, path_text(backup));
  world.ui.frame(world.app);
  EXPECT_TRUE(world.ui.shows(kWaitForImport));
  EXPECT_EQ(world.shortcuts_of("111")[0].app_name, "Current");
  EXPECT_FALSE(world.app.last_restored);

  // Once the flag is cleared, the same click restores the backup without another frame, which
  // shows the refusal left nothing behind that blocks a retry.
  world.app.import_running->store(false);
  world.ui.click(world.app, path_text(backup));
  EXPECT_EQ(world.shortcuts_of("111")[0].app_name, "Old");
  EXPECT_FALSE(world.app.notices.restore_error);
}

TEST(BackupPage, AFailedRestoreShowsInRed) {
  struct Case {
    const char* name;
    const char* file;
    std::string bytes;
    const char* error_start;
  };
  // In the first case the user exists but the bytes cannot be read as shortcuts. In the second the
  // bytes are valid, but the id 999 in the file name matches no user.
  const Case cases[] = {
      {"not a shortcuts file", "111-2024-01-01-00-00-00-shortcuts.vdf", "garbage", "Could not restore "},
      {"no such user", "999-2024-01-01-00-00-00-shortcuts.vdf",
       testing::shortcuts_file_bytes({testing::hand_made("Old")}), "No Steam user with a shortcuts file owns "},
  };
  for (const Case& c : cases) {
    // A fresh world for each case keeps one case's error or files from carrying over into the
    // next.
    BackupWorld world;
    world.add_user("111", {testing::hand_made("Current")});
    testing::write_file(world.backups / c.file, c.bytes);
    world.ui.frame(world.app);
    world.ui.click(world.app, path_text(world.backups / c.file));
    world.ui.frame(world.app);
    EXPECT_EQ(world.shortcuts_of("111")[0].app_name, "Current") << c.name;
    EXPECT_FALSE(world.app.last_restored) << c.name;
    ASSERT_TRUE(world.app.notices.restore_error) << c.name;
    EXPECT_TRUE(world.app.notices.restore_error->starts_with(c.error_start)) << *world.app.notices.restore_error;
    // The exact error text must appear on screen, not only be stored in the notices.
    EXPECT_TRUE(world.ui.shows(*world.app.notices.restore_error)) << c.name;
  }
}

}  // namespace
}  // namespace kelpo
