// The Disconnect page: what it lists, and a disconnect by a click.
#include "ui/disconnect_page.h"

#include <gtest/gtest.h>

#include "core/text.h"
#include "headless_ui.h"
#include "settings/settings.h"
#include "sync/synchronization.h"
#include "ui_world.h"

namespace kelpo {
namespace {
using testing::hand_made;
using testing::HeadlessUi;
using testing::kelpo_made;
using testing::UiWorld;

struct DisconnectWorld : UiWorld {
  HeadlessUi ui;
  DisconnectWorld() { app.page = MenuPage::Disconnect; }
};

TEST(DisconnectPage, ListsOnlyOwnShortcutsWithPathsForSeveralUsers) {
  for (int users : {1, 2}) {
    DisconnectWorld world;
    world.add_user("111", {hand_made("By Hand"), kelpo_made("Ours")});
    if (users == 2) world.add_user("222", {kelpo_made("Ours")});
    world.ui.frame(world.app);
    EXPECT_TRUE(world.ui.shows("Add a disconnected Shortcuts"));
    EXPECT_TRUE(world.ui.shows("Ours"));
    EXPECT_FALSE(world.ui.shows("By Hand"));
    EXPECT_EQ(world.ui.shows(path_text(world.user_file("111"))), users == 2);
    EXPECT_EQ(world.ui.probe().find("Ours", 1) != nullptr, users == 2) << "listed under each user";
  }
}

TEST(DisconnectPage, WithoutSteamShowsWhy) {
  DisconnectWorld world;
  world.ui.frame(world.app);
  const auto* failure = std::get_if<std::string>(&*world.app.disconnect_list);
  ASSERT_NE(failure, nullptr);
  EXPECT_TRUE(failure->starts_with("Getting shortcut paths failed: Steam folder not found at: "));
  EXPECT_TRUE(world.ui.shows(*failure));
}

TEST(DisconnectPage, AClickReleasesTheShortcutEverywhereAndSavesTheLeftOutId) {
  DisconnectWorld world;
  world.add_user("111", {hand_made("By Hand"), kelpo_made("Ours")});
  world.add_user("222", {kelpo_made("Ours")});
  const std::uint32_t id = kelpo_made("Ours").app_id;
  world.ui.frame(world.app);
  world.ui.click(world.app, "Ours");
  for (const char* user : {"111", "222"}) {
    for (const ShortcutRecord& record : world.shortcuts_of(user)) {
      EXPECT_FALSE(is_own_shortcut(record)) << user << " " << record.app_name;
    }
  }
  EXPECT_EQ(world.app.settings.blacklisted_games, (std::vector<std::uint32_t>{id}));
  // Written at once, so closing the program keeps it.
  EXPECT_NE(testing::read_file(world.config / "config.toml").find(std::to_string(id)), std::string::npos);
  world.ui.frame(world.app);
  EXPECT_FALSE(world.ui.shows("Ours")) << "the list is read again";
  EXPECT_FALSE(world.app.notices.disconnect_error);
}

TEST(DisconnectPage, AFailedDisconnectShowsInRed) {
  DisconnectWorld world;
  world.add_user("111", {kelpo_made("Ours")});
  world.ui.frame(world.app);
  std::filesystem::remove_all(world.steam);  // gone between reading and the click
  world.ui.click(world.app, "Ours");
  world.ui.frame(world.app);
  ASSERT_TRUE(world.app.notices.disconnect_error);
  EXPECT_TRUE(world.app.notices.disconnect_error->starts_with("Could not disconnect Ours: Getting shortcut paths failed"));
  EXPECT_TRUE(world.ui.shows(*world.app.notices.disconnect_error));
  EXPECT_TRUE(world.app.settings.blacklisted_games.empty());
}

TEST(DisconnectPage, AFailedSettingsWriteAfterADisconnectShowsInRed) {
  DisconnectWorld world;
  world.add_user("111", {kelpo_made("Ours")});
  std::filesystem::create_directories(world.config / "config.toml");
  world.ui.frame(world.app);
  world.ui.click(world.app, "Ours");
  world.ui.frame(world.app);
  ASSERT_TRUE(world.app.notices.disconnect_error);
  EXPECT_TRUE(world.app.notices.disconnect_error->starts_with("The shortcut was disconnected, but"));
  EXPECT_EQ(world.app.settings.blacklisted_games.size(), 1u);
}

}  // namespace
}  // namespace kelpo
