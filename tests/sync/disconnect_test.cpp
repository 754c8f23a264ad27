/*
 * Tests disconnect_shortcut, which takes the ownership marker off every shortcut with a given app
 * id in each user's shortcuts.vdf. They also check that the next synchronize_shortcuts run then
 * keeps such a shortcut like one the user made. Each test builds users through SteamFixture, runs
 * the call, then reads the files back or compares their bytes and inodes to tell a rewritten file
 * from one left alone. The failure test covers a missing Steam folder and a write that fails and
 * stops the run before later users.
 */
#include "sync/disconnect.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "steam_fixture.h"
#include "sync/synchronization.h"

namespace kelpo {
namespace {

using kelpo::testing::app_id_of;
using kelpo::testing::game;
using kelpo::testing::inode_of;
using kelpo::testing::own;
using kelpo::testing::SteamFixture;

// Returns a copy of the record with its tag list replaced, so a builder's output can carry chosen
// tags inside an initialiser list.
ShortcutRecord tagged(ShortcutRecord record, std::vector<std::string> tags) {
  record.tags = std::move(tags);
  return record;
}

// User 100 holds a marked Alpha whose tags mix the exact marker with look-alikes, a marked Beta
// with another app id, and an unmarked Alpha that carries the marker tag twice; only exact markers
// may go, and the other tags keep their order.
TEST(DisconnectShortcut, EveryMatchOfEveryUserLosesOnlyTheExactMarker) {
  SteamFixture steam;
  steam.add_user("100", {tagged(own("Alpha", 5), {"Epic", "kelpo", "Kelpo", "kelpo2"}),
                         own("Beta"), tagged(game("Alpha"), {"kelpo", "kelpo"})});
  steam.add_user("200", {game("Mine"), own("Alpha", 9)});
  // Nothing of Kelpo's to disconnect: the user's own Alpha, with a
  // devkit_game_id of its own, stays as it is and the file is not rewritten.
  ShortcutRecord users_alpha = game("Alpha", 4);
  // This devkit_game_id does not begin with the marker, so the record is the user's and the call
  // has nothing to clear on it.
  users_alpha.devkit_game_id = "launcher-7";
  steam.add_user("300", {own("Beta"), users_alpha});
  // An unparseable file for user 400 and a user folder with no file for 500 must both be passed
  // over without failing the whole call.
  steam.add_user_bytes("400", "not a shortcuts file");
  steam.add_user_without_file("500");
  const std::string corrupt_before = steam.bytes("400");
  // Read before the call: a rewrite renames a new file over the old one, so an equal inode
  // afterwards proves user 300's file was not rewritten.
  const auto untouched_inode = inode_of(steam.shortcuts_file("300"));

  auto disconnected = disconnect_shortcut(steam.settings(), app_id_of("Alpha"));
  ASSERT_TRUE(disconnected.has_value()) << disconnected.error();

  const auto first = steam.shortcuts("100");
  ASSERT_EQ(first.size(), 3u);
  // Both markers leave the marked Alpha: its devkit_game_id is emptied and only the exact
  // lowercase tag is dropped, while "Kelpo" and "kelpo2" stay.
  EXPECT_EQ(first[0].devkit_game_id, "");
  EXPECT_EQ(first[0].tags, (std::vector<std::string>{"Epic", "Kelpo", "kelpo2"}));
  EXPECT_EQ(first[0].last_play_time, 5u) << "play data stays";
  EXPECT_FALSE(is_own_shortcut(first[0]));
  EXPECT_TRUE(is_own_shortcut(first[1])) << "another app id keeps its marker";
  EXPECT_TRUE(first[2].tags.empty()) << "every marker tag goes, however many";
  EXPECT_FALSE(is_own_shortcut(steam.shortcuts("200")[1]));
  EXPECT_EQ(inode_of(steam.shortcuts_file("300")), untouched_inode) << "a user without the shortcut is not rewritten";
  EXPECT_EQ(steam.shortcuts("300").at(1).devkit_game_id, "launcher-7");
  EXPECT_TRUE(steam.bytes("400") == corrupt_before) << "an unreadable file is skipped and left alone";
  // User 500 had no shortcuts file, and the call must not create one.
  EXPECT_FALSE(std::filesystem::exists(steam.shortcuts_file("500")));

  // The next import keeps the disconnected shortcut like a hand-made one.
  std::filesystem::remove_all(steam.user_folder("400"));  // it would stop the import
  // An import whose one platform lists no games removes every marked shortcut, so Alpha can only
  // survive for user 200 because it is unmarked now; it keeps its play time of 9.
  auto synced = synchronize_shortcuts(steam.settings(), std::vector<PlatformShortcuts>{{"Epic", {}}}, {}, {}, nullptr, {});
  ASSERT_TRUE(synced.has_value());
  ASSERT_EQ(steam.shortcuts("200").size(), 2u);
  EXPECT_EQ(steam.shortcuts("200")[1].app_name, "Alpha");
  EXPECT_EQ(steam.shortcuts("200")[1].last_play_time, 9u);
}

TEST(DisconnectShortcut, Failures) {
  SteamFixture steam;
  // A location that does not exist makes the user lookup fail before any file is touched, and the
  // call wraps that message in its own prefix.
  Settings missing = steam.settings();
  missing.steam.location = path_text(steam.steam() / "nowhere");
  auto not_found = disconnect_shortcut(missing, 1);
  ASSERT_FALSE(not_found.has_value());
  EXPECT_EQ(not_found.error(),
            "Getting shortcut paths failed: Steam folder not found at: " + quote_path(steam.steam() / "nowhere"));

  // A write that fails ends the call with its text; the next user is left
  // as it was.
  steam.add_user_without_file("100");
  steam.add_user_without_file("200");
  // The ids come from the fixture's listing, so ids[0] is the user the call processes first,
  // whatever order the folder names sort in.
  const std::vector<std::string> ids = steam.listed_user_ids();
  // Thousands of hand-made records make the first file bigger than the POSIX write limit, while
  // the second, small file would still fit.
  std::vector<ShortcutRecord> big = kelpo::testing::many_hand_made();
  big.push_back(own("Alpha"));
  steam.add_user(ids[0], big);
  steam.add_user(ids[1], {own("Alpha")});
  const std::string first_before = steam.bytes(ids[0]);
  const std::string second_before = steam.bytes(ids[1]);

  // On POSIX the body runs in a child process, so only its returned text comes back; the files are
  // then compared from this process.
  const std::string error = kelpo::testing::run_with_unwritable_files({steam.shortcuts_file(ids[0])}, [&] {
    auto result = disconnect_shortcut(steam.settings(), app_id_of("Alpha"));
    return result ? std::string("success") : result.error();
  });
  EXPECT_THAT(error, ::testing::StartsWith(kelpo::testing::unwritable_shortcuts_failure() +
                                           path_text(steam.shortcuts_file(ids[0]))));
  EXPECT_TRUE(steam.bytes(ids[0]) == first_before);
  EXPECT_TRUE(steam.bytes(ids[1]) == second_before) << "later users are not processed";
}

}  // namespace
}  // namespace kelpo
