/*
 * Tests the icon repair, which fills a shortcut's icon from images in the user's config/grid
 * folder named after its app id. fix_shortcut_icons reads and rewrites each user's shortcuts.vdf,
 * and fix_synced_shortcut_icons works on the lists a synchronisation has just merged. A table test
 * sets which image wins in each case. The second test covers unchanged users, skipped users and a
 * write failure that is reported while the run goes on. The last test checks that the synced path
 * writes exactly the bytes that repairing the written files again gives.
 */
#include "sync/icon_repair.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "steam_fixture.h"
#include "sync/synchronization.h"

namespace kelpo {
namespace {

namespace fs = std::filesystem;
using kelpo::testing::app_id_of;
using kelpo::testing::game;
using kelpo::testing::inode_of;
using kelpo::testing::own;
using kelpo::testing::SteamFixture;
using kelpo::testing::write_file;

// The same shortcut, its position key aside.
bool same_record(ShortcutRecord a, const ShortcutRecord& b) {
  // Copies b's position key into a, so two records that differ only in order compare equal; a is
  // taken by value, so the caller's record is not changed.
  a.order = b.order;
  return a == b;
}

// Each case builds a fresh fixture with the target shortcut and a bystander, writes the case's
// grid images, runs the repair, and allows only the target's icon to change.
TEST(FixShortcutIcons, PicksTheFirstExistingIconImage) {
  struct Case {
    const char* name;
    bool own;                         // Kelpo's shortcut, or one the user made
    std::string icon;                 // "<existing>" names a file that exists
    std::vector<std::string> images;  // grid file names, "{}" standing for the app id
    bool big_picture;
    std::string expected;  // grid file name, "{}" for the app id; "<same>" keeps the icon
  };
  // The cases set the rules the repair follows: an existing icon file stays, whoever made it; for
  // an empty or missing icon the extensions rank ico, then png, then jpg, and webp comes last; a
  // missing file is replaced only on the program's own shortcut; big picture mode looks only at
  // the _bigpicture stem.
  const std::vector<Case> cases = {
      {"an existing icon file stays", true, "<existing>", {"{}-icon.png"}, false, "<same>"},
      {"an existing icon file of the user's stays", false, "<existing>", {"{}-icon.png"}, false, "<same>"},
      {"png before jpg", true, "", {"{}-icon.jpg", "{}-icon.png"}, false, "{}-icon.png"},
      {"an empty icon of the user's gets the image", false, "", {"{}-icon.jpg", "{}-icon.png"}, false, "{}-icon.png"},
      {"ico before every other", true, "", {"{}-icon.webp", "{}-icon.png", "{}-icon.ico"}, false, "{}-icon.ico"},
      {"webp as the last resort", true, "", {"{}-icon.webp", "{}_hero.png"}, false, "{}-icon.webp"},
      {"a missing icon file of Kelpo's is replaced", true, "C:\\gone\\icon.ico", {"{}-icon.jpg"}, false,
       "{}-icon.jpg"},
      // Its drive may just be unplugged: the user's choice stays.
      {"a missing icon file of the user's stays", false, "C:\\gone\\icon.ico", {"{}-icon.jpg"}, false, "<same>"},
      {"no image leaves the icon as it is", true, "C:\\gone\\icon.ico", {"{}p.png"}, false, "<same>"},
      {"big picture takes its own stem", true, "", {"{}-icon.png", "{}_bigpicture.jpg"}, true, "{}_bigpicture.jpg"},
      {"big picture ignores icon images", true, "", {"{}-icon.png"}, true, "<same>"},
      {"without big picture its images are ignored", true, "", {"{}_bigpicture.png"}, false, "<same>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SteamFixture steam;
    ShortcutRecord shortcut = game("Alpha");
    // Marking the record through devkit_game_id makes it the program's own, which decides whether
    // a missing icon file may be replaced.
    if (c.own) shortcut.devkit_game_id = "kelpo";
    shortcut.icon = c.icon;
    // The tag is swapped for a real file's path, which can only be built once the fixture's temp
    // folder exists.
    if (c.icon == "<existing>") {
      write_file(steam.steam() / "icons" / "alpha.ico", "icon");
      shortcut.icon = path_text(steam.steam() / "icons" / "alpha.ico");
    }
    // Another shortcut of the user's, with a missing icon file and no image:
    // it must stay the very record it was.
    ShortcutRecord other = game("Other");
    other.icon = "E:\\unplugged\\other.ico";
    other.launch_options = "-x";
    other.tags = {"Mine"};
    steam.add_user("100", {other, shortcut});
    const fs::path grid = steam.user_folder("100") / "config" / "grid";
    // Puts the target's app id in place of the first "{}" in a grid file name; with an app id of
    // 123, "{}-icon.png" becomes "123-icon.png". The pattern is taken by value, so replace returns
    // the changed copy.
    auto named = [&](std::string pattern) {
      const auto at = pattern.find("{}");
      return pattern.replace(at, 2, std::to_string(shortcut.app_id));
    };
    for (const auto& image : c.images) write_file(grid / named(image), "image");
    Settings settings = steam.settings();
    // This flag decides which grid stem the repair looks for, icon images or _bigpicture ones.
    settings.steam.optimize_for_big_picture = c.big_picture;

    const Status fixed = fix_shortcut_icons(settings);
    ASSERT_TRUE(fixed.has_value()) << fixed.error().detailed();
    const auto after = steam.shortcuts("100");
    ASSERT_EQ(after.size(), 2u);
    EXPECT_TRUE(same_record(other, after[0])) << "no image for the other shortcut: it stays as it was";
    // "<same>" expects the icon the shortcut was written with, including the real path set for
    // "<existing>".
    const std::string expected = c.expected == "<same>" ? shortcut.icon : path_text(grid / named(c.expected));
    EXPECT_EQ(after[1].icon, expected);
    // The icon is put back before the comparison, so a change to any other field, not only a wrong
    // icon, fails the check.
    ShortcutRecord rest = after[1];
    rest.icon = shortcut.icon;
    EXPECT_TRUE(same_record(shortcut, rest)) << "only the icon may change";
  }
}

TEST(FixShortcutIcons, RewritesOnlyChangedUsersAndGoesOnAfterFailures) {
  SteamFixture steam;
  steam.add_user_without_file("100");
  steam.add_user_without_file("200");
  steam.add_user_without_file("300");
  const std::vector<std::string> ids = steam.listed_user_ids();
  ASSERT_EQ(ids.size(), 3u);
  // First user: a file that cannot be written below (too big for the
  // file-size limit on POSIX). Second: nothing to change. Third: one icon to
  // set.
  std::vector<ShortcutRecord> big = kelpo::testing::many_hand_made();
  // Alpha is added after the hand-made records so that the big file also has an icon to set, which
  // forces a write that then fails.
  big.push_back(game("Alpha"));
  steam.add_user(ids[0], big);
  steam.add_user(ids[1], {game("Beta")});
  steam.add_user(ids[2], {game("Alpha")});
  // Only the first and third users get Alpha's png; the second user's Beta has no image, so
  // nothing changes in that file.
  for (const auto& id : {ids[0], ids[2]}) {
    write_file(steam.user_folder(id) / "config" / "grid" / (std::to_string(game("Alpha").app_id) + "-icon.png"), "x");
  }
  const std::string first_before = steam.bytes(ids[0]);
  const auto unchanged_inode = inode_of(steam.shortcuts_file(ids[1]));

  // On POSIX the call runs in a child process, so its result and the standard error it captured
  // are joined into the one string returned.
  const std::string outcome = kelpo::testing::run_with_unwritable_files({steam.shortcuts_file(ids[0])}, [&] {
    ::testing::internal::CaptureStderr();
    auto result = fix_shortcut_icons(steam.settings());
    const std::string errors = ::testing::internal::GetCapturedStderr();
    return (result ? std::string("success\n") : result.error().plain() + "\n") + errors;
  });
  // The call still succeeds: the user whose file cannot be written is reported on standard error
  // and the run goes on to the next user.
  EXPECT_THAT(outcome, ::testing::StartsWith("success\nFailed to save shortcut icons for user " + ids[0] + ": " +
                                             kelpo::testing::unwritable_shortcuts_failure() +
                                             path_text(steam.shortcuts_file(ids[0]))));
  // The failed write leaves the first file byte-identical, while the third user, processed after
  // it, still gets its png.
  EXPECT_TRUE(steam.bytes(ids[0]) == first_before);
  EXPECT_EQ(inode_of(steam.shortcuts_file(ids[1])), unchanged_inode) << "nothing changed: not rewritten";
  EXPECT_THAT(steam.shortcuts(ids[2]).at(0).icon, ::testing::EndsWith("-icon.png"));

  // A user the import could not back up is left alone.
  const auto skipped_inode = inode_of(steam.shortcuts_file(ids[0]));
  const std::vector<std::string> skipped = {ids[0]};
  ASSERT_TRUE(fix_shortcut_icons(steam.settings(), skipped).has_value());
  EXPECT_EQ(inode_of(steam.shortcuts_file(ids[0])), skipped_inode);
  // Without the skip list the same file is rewritten, which shows it was the skip and not a lack
  // of changes that kept it before.
  ASSERT_TRUE(fix_shortcut_icons(steam.settings()).has_value());
  EXPECT_NE(inode_of(steam.shortcuts_file(ids[0])), skipped_inode) << "once it can be written, it is";

  Settings missing = steam.settings();
  missing.steam.location = path_text(steam.steam() / "nowhere");
  // A missing Steam folder fails the whole call under its own prefix, unlike the per-user write
  // failure above, which only prints.
  auto not_found = fix_shortcut_icons(missing);
  ASSERT_FALSE(not_found.has_value());
  EXPECT_EQ(not_found.error().plain(),
            "Could not find steam shortcuts; Steam folder not found at: " + quote_path(steam.steam() / "nowhere"));
}

// The import repairs icons on the lists its synchronisation merged, without
// reading the files again: what it writes must be exactly what reading the
// written files again and repairing them gives, and a user with nothing to
// change keeps the file the synchronisation wrote.
TEST(FixSyncedShortcutIcons, WritesWhatRepairingTheWrittenFilesGives) {
  SteamFixture steam;
  ShortcutRecord mine = game("Mine");
  mine.launch_options = "-windowed";
  mine.tags = {"Favorites"};
  // The program's own Alpha with play data and an icon path that does not exist, so after the sync
  // carries its play time over, the repair must replace the icon.
  ShortcutRecord gone = own("Alpha", 1'700'000'000);
  gone.icon = "C:\\gone\\alpha.ico";
  steam.add_user("100", {mine, gone, game("Plain")});
  steam.add_user("200", {game("Other")});
  // Each image name is "<game>-<suffix>" and is written under the app id of the game before the
  // dash, so "Alpha-icon.png" becomes Alpha's id followed by "-icon.png". Alpha gets both ico and
  // png to show ico winning, and Beta's webp is its only image.
  for (const char* image : {"Alpha-icon.png", "Alpha-icon.ico", "Mine-icon.jpg", "Beta-icon.webp"}) {
    const std::string name = image;
    const std::string game_name = name.substr(0, name.find('-'));
    write_file(steam.user_folder("100") / "config" / "grid" /
                   (std::to_string(app_id_of(game_name)) + name.substr(name.find('-'))),
               "image");
  }
  // Beta is new to user 100, so its shortcut exists only in the merged list, and its webp can only
  // be found by repairing that list.
  const std::vector<PlatformShortcuts> platforms = {{"Epic", {game("Alpha"), game("Beta")}}};

  auto synced = synchronize_shortcuts(steam.settings(), platforms, {}, {}, nullptr, {});
  ASSERT_TRUE(synced.has_value()) << synced.error().detailed();
  SyncResult moved = std::move(*synced);  // the views must survive a move
  const std::vector<std::string> ids = {"100", "200"};
  std::vector<std::string> after_sync;
  // Keeps each file as the sync wrote it, before the repair, so that starting point can be
  // restored for the file-reading repair.
  for (const std::string& id : ids) after_sync.push_back(steam.bytes(id));
  const auto other_inode = inode_of(steam.shortcuts_file("200"));

  // Repairs from the merged lists held in the moved result rather than by reading the files again.
  fix_synced_shortcut_icons(steam.settings(), moved);
  std::vector<std::string> repaired;
  for (const std::string& id : ids) repaired.push_back(steam.bytes(id));
  EXPECT_EQ(inode_of(steam.shortcuts_file("200")), other_inode) << "nothing to change: not rewritten";

  // Puts the sync's output back and runs the file-reading repair on it; for each user the bytes
  // must equal what the synced repair wrote.
  for (std::size_t i = 0; i < ids.size(); ++i) write_file(steam.shortcuts_file(ids[i]), after_sync[i]);
  ASSERT_TRUE(fix_shortcut_icons(steam.settings()).has_value());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_TRUE(steam.bytes(ids[i]) == repaired[i]) << "user " << ids[i];
  }
  const auto shortcuts = steam.shortcuts("100");
  // The user's records come first in their own order, Mine then Plain, and the imported Alpha and
  // Beta follow.
  ASSERT_EQ(shortcuts.size(), 4u);
  EXPECT_THAT(shortcuts[0].icon, ::testing::EndsWith("-icon.jpg")) << "the user's empty icon is filled";
  EXPECT_EQ(shortcuts[1].app_name, "Plain");
  EXPECT_THAT(shortcuts[2].icon, ::testing::EndsWith("-icon.ico")) << "Kelpo's missing icon is replaced";
  EXPECT_EQ(shortcuts[2].last_play_time, 1'700'000'000u) << "play data carried over";
  EXPECT_THAT(shortcuts[3].icon, ::testing::EndsWith("-icon.webp"));
}

}  // namespace
}  // namespace kelpo
