// The Disconnect page: what it lists, and a disconnect by a click.
#include "ui/disconnect_page.h"

#include <gtest/gtest.h>

#include "core/text.h"
#include "app/save_settings.h"
#include "headless_ui.h"
#include "settings/settings.h"
#include "settings_world.h"
#include "sync/synchronization.h"
#include "ui_world.h"

namespace kelpo {
namespace {
using testing::hand_made;
using testing::HeadlessUi;
using testing::kelpo_made;
using testing::UiWorld;

// A UiWorld with a headless window of its own; each test builds a fresh one, so no user, file or
// setting carries over between tests.
struct DisconnectWorld : UiWorld {
  HeadlessUi ui;
  // Starting on the Disconnect page lets the first frame read and draw the list without a menu
  // click.
  DisconnectWorld() { app.page = MenuPage::Disconnect; }
};

TEST(DisconnectPage, ListsOnlyOwnShortcutsWithPathsForSeveralUsers) {
  // With one user the list shows no file path; with two it shows user 111's shortcuts file path
  // and lists Ours once under each user.
  for (int users : {1, 2}) {
    DisconnectWorld world;
    // Only kelpo_made records count as own shortcuts; the hand_made one must never be listed.
    world.add_user("111", {hand_made("By Hand"), kelpo_made("Ours")});
    if (users == 2) world.add_user("222", {kelpo_made("Ours")});
    world.ui.frame(world.app);
    EXPECT_TRUE(world.ui.shows("Add a disconnected Shortcuts"));
    EXPECT_TRUE(world.ui.shows("Ours"));
    EXPECT_FALSE(world.ui.shows("By Hand"));
    EXPECT_EQ(world.ui.shows(path_text(world.user_file("111"))), users == 2);
    // Asks for a second item labelled Ours, which exists only when user 222 lists it too.
    EXPECT_EQ(world.ui.probe().find("Ours", 1) != nullptr, users == 2) << "listed under each user";
  }
}

// No Steam folder is set up, so reading the shortcut paths fails on the first frame.
TEST(DisconnectPage, WithoutSteamShowsWhy) {
  DisconnectWorld world;
  world.ui.frame(world.app);
  // The list read in that frame holds either the shortcuts or, as here, the failure text; get_if
  // yields null if it holds the list.
  const auto* failure = std::get_if<std::string>(&*world.app.disconnect_list);
  ASSERT_NE(failure, nullptr);
  EXPECT_TRUE(failure->starts_with("Getting shortcut paths failed: Steam folder not found at: "));
  EXPECT_TRUE(world.ui.shows(*failure));
}

TEST(DisconnectPage, AClickReleasesTheShortcutEverywhereAndSavesTheLeftOutId) {
  DisconnectWorld world;
  world.add_user("111", {hand_made("By Hand"), kelpo_made("Ours")});
  world.add_user("222", {kelpo_made("Ours")});
  // The id the click should add to blacklisted_games.
  const std::uint32_t id = kelpo_made("Ours").app_id;
  world.ui.frame(world.app);
  // One click releases Ours in both users' files, not just the first one listed.
  world.ui.click(world.app, "Ours");
  for (const char* user : {"111", "222"}) {
    for (const ShortcutRecord& record : world.shortcuts_of(user)) {
      EXPECT_FALSE(is_own_shortcut(record)) << user << " " << record.app_name;
    }
  }
  // Exactly one entry, although two users held the shortcut.
  EXPECT_EQ(world.app.settings.blacklisted_games, (std::vector<std::uint32_t>{id}));
  // Written at once, so closing the program keeps it.
  EXPECT_NE(testing::read_file(world.config / "config.toml").find(std::to_string(id)), std::string::npos);
  // A further frame reads the files again, so the released shortcut drops out of the list.
  world.ui.frame(world.app);
  EXPECT_FALSE(world.ui.shows("Ours")) << "the list is read again";
  EXPECT_FALSE(world.app.notices.disconnect_error);
}

TEST(DisconnectPage, AFailedDisconnectShowsInRed) {
  DisconnectWorld world;
  world.add_user("111", {kelpo_made("Ours")});
  world.ui.frame(world.app);
  // The list was already read, so only the click's own path lookup meets the missing folder; its
  // failure is wrapped with the game's name.
  std::filesystem::remove_all(world.steam);  // gone between reading and the click
  world.ui.click(world.app, "Ours");
  world.ui.frame(world.app);
  ASSERT_TRUE(world.app.notices.disconnect_error);
  EXPECT_TRUE(world.app.notices.disconnect_error->starts_with("Could not disconnect Ours: Getting shortcut paths failed"));
  EXPECT_TRUE(world.ui.shows(*world.app.notices.disconnect_error));
  // A failed disconnect adds nothing to the settings.
  EXPECT_TRUE(world.app.settings.blacklisted_games.empty());
}

TEST(DisconnectPage, AFailedSettingsWriteAfterADisconnectShowsInRed) {
  DisconnectWorld world;
  world.add_user("111", {kelpo_made("Ours")});
  // A folder at config.toml's path makes the settings write fail after the shortcut was already
  // released, so the id stays in memory and the message says the disconnect itself happened.
  std::filesystem::create_directories(world.config / "config.toml");
  world.ui.frame(world.app);
  world.ui.click(world.app, "Ours");
  world.ui.frame(world.app);
  ASSERT_TRUE(world.app.notices.disconnect_error);
  EXPECT_TRUE(world.app.notices.disconnect_error->starts_with("The shortcut was disconnected, but"));
  EXPECT_EQ(world.app.settings.blacklisted_games.size(), 1u);
}

// Settings edited on the Settings page and not saved: the disconnect writes
// config.toml as last saved plus its game, the edits stay unsaved, and the
// later save writes both.
TEST(DisconnectPage, WritesOnlyItselfAndLeavesUnsavedEditsUnsaved) {
  testing::SettingsWorld world;
  world.add_user("111", {kelpo_made("Ours")});
  // Marks the current settings as saved, so the Settings page starts with nothing unsaved.
  world.app.saved_settings = saved_settings_of(world.app.settings, world.app.platforms);
  const std::string id = std::to_string(kelpo_made("Ours").app_id);
  // Turns the Xbox import on in memory only; the file keeps enabled = false until Save settings.
  world.click("Import from Xbox");
  world.click("Disconnect");
  world.frame();
  world.click("Ours");
  world.frame();
  EXPECT_FALSE(world.app.notices.disconnect_error);

  std::string written = testing::read_file(world.config / "config.toml");
  // The disconnect's write is the last saved settings plus its id, so the unsaved Xbox edit stays
  // out of the file.
  EXPECT_NE(written.find("blacklisted_games = [" + id + "]"), std::string::npos) << written;
  EXPECT_NE(written.find("[gamepass]\nenabled = false"), std::string::npos) << "the edit is not saved\n" << written;

  world.click("Settings");
  world.frame();
  // The edit is still unsaved after the disconnect's write.
  EXPECT_TRUE(world.ui.shows("Unsaved changes"));
  world.click("Save settings");
  world.frame();
  EXPECT_FALSE(world.ui.shows("Unsaved changes"));
  written = testing::read_file(world.config / "config.toml");
  // The later save keeps the id and adds the edit.
  EXPECT_NE(written.find("blacklisted_games = [" + id + "]"), std::string::npos) << written;
  EXPECT_NE(written.find("[gamepass]\nenabled = true"), std::string::npos) << written;
}

// Like every other write to a shortcuts file, a disconnect keeps a copy of
// the file it rewrites first; a file it does not rewrite gets none.
TEST(DisconnectPage, BacksUpEachFileItRewrites) {
  DisconnectWorld world;
  world.add_user("111", {hand_made("By Hand"), kelpo_made("Ours")});
  // User 222 has nothing to release, so its file is not rewritten and gets no copy: one backup in
  // all.
  world.add_user("222", {hand_made("By Hand")});
  const std::string before = testing::read_file(world.user_file("111"));
  world.ui.frame(world.app);
  world.ui.click(world.app, "Ours");
  EXPECT_FALSE(world.app.notices.disconnect_error);
  std::vector<std::filesystem::path> copies;
  for (const auto& entry : std::filesystem::directory_iterator(world.config / "backup")) {
    copies.push_back(entry.path());
  }
  ASSERT_EQ(copies.size(), 1u);
  // A backup's name starts with the user id and a dash.
  EXPECT_TRUE(path_text(copies[0].filename()).starts_with("111-"));
  EXPECT_EQ(testing::read_file(copies[0]), before);
  EXPECT_NE(testing::read_file(world.user_file("111")), before);
}

TEST(DisconnectPage, AFileThatCannotBeBackedUpIsNotRewritten) {
  DisconnectWorld blocked;
  blocked.add_user("111", {kelpo_made("Ours")});
  // A plain file where the backup folder goes makes the copy fail; the shortcuts file must then
  // stay as it was, and no id is blacklisted.
  testing::write_file(blocked.config / "backup", "a file where the backup folder goes");
  const std::string untouched = testing::read_file(blocked.user_file("111"));
  blocked.ui.frame(blocked.app);
  blocked.ui.click(blocked.app, "Ours");
  blocked.ui.frame(blocked.app);
  ASSERT_TRUE(blocked.app.notices.disconnect_error);
  EXPECT_TRUE(blocked.app.notices.disconnect_error->starts_with("Could not disconnect Ours: Could not back up "))
      << *blocked.app.notices.disconnect_error;
  EXPECT_EQ(testing::read_file(blocked.user_file("111")), untouched);
  EXPECT_TRUE(blocked.app.settings.blacklisted_games.empty());
}

// An import writes every user's file from what it read at its start; a
// disconnect in between would be lost, or would undo the import.
TEST(DisconnectPage, RefusesWhileAnImportRuns) {
  DisconnectWorld world;
  world.add_user("111", {kelpo_made("Ours")});
  const std::string before = testing::read_file(world.user_file("111"));
  // import_running is a shared atomic flag; setting it makes the page act as while an import runs.
  world.app.import_running->store(true);
  world.ui.frame(world.app);
  world.ui.click(world.app, "Ours");
  world.ui.frame(world.app);
  // The click shows the wait message instead of acting: neither the shortcuts file nor config.toml
  // is written.
  EXPECT_TRUE(world.ui.shows(kWaitForImport));
  EXPECT_EQ(testing::read_file(world.user_file("111")), before);
  EXPECT_TRUE(world.app.settings.blacklisted_games.empty());
  EXPECT_FALSE(std::filesystem::exists(world.config / "config.toml"));

  // Once the flag is cleared, the same click goes through and releases the shortcut.
  world.app.import_running->store(false);
  world.ui.click(world.app, "Ours");
  EXPECT_FALSE(world.app.notices.disconnect_error);
  EXPECT_FALSE(is_own_shortcut(world.shortcuts_of("111")[0]));
}

}  // namespace
}  // namespace kelpo
