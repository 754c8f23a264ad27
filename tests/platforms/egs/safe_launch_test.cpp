// The safe-launch list as the Epic settings panel edits it.
#include "platforms/egs/safe_launch.h"

#include <gtest/gtest.h>

namespace kelpo {
namespace {

using List = std::vector<std::string>;

// Builds an item whose key is ns-id-<app_name>, so two games sharing a display name can be told
// apart by key.
ManifestItem game(std::string display_name, std::string app_name) {
  ManifestItem item;
  item.display_name = std::move(display_name);
  item.catalog_namespace = "ns";
  item.catalog_item_id = "id";
  item.app_name = std::move(app_name);
  return item;
}

TEST(SafeLaunchList, RemovingDropsBothFormsAndKeepsTheOrderOfTheRest) {
  struct Case {
    const char* name;
    List before;
    List after;
  };
  const Case cases[] = {
      {"display name and key", {"a", "Fall Guys", "b", "ns-id-Fall", "c"}, {"a", "b", "c"}},
      {"every repetition", {"ns-id-Fall", "ns-id-Fall", "x", "Fall Guys"}, {"x"}},
      {"case differs: kept", {"fall guys", "NS-ID-FALL"}, {"fall guys", "NS-ID-FALL"}},
      {"partial text: kept", {"Fall", "ns-id-Fall "}, {"Fall", "ns-id-Fall "}},
      {"empty list", {}, {}},
  };
  for (const Case& c : cases) {
    List list = c.before;
    // Removes every entry that equals either text exactly as a whole. Case changes and partial
    // texts survive, and the kept entries keep their order.
    remove_safe_launch_entries(list, "Fall Guys", "ns-id-Fall");
    EXPECT_EQ(list, c.after) << c.name;
  }
}

TEST(SafeLaunchList, TickingStoresTheKeyAndUntickingClearsEveryFormOfTheGame) {
  const ManifestItem fall = game("Fall Guys", "Fall");
  List list = {"Fall Guys", "Other"};
  EXPECT_TRUE(is_safe_launch_listed(list, fall));

  // Unticking also removes the display-name entry the list started with, not only key entries.
  set_safe_launch(list, fall, false);
  EXPECT_EQ(list, (List{"Other"}));
  EXPECT_FALSE(is_safe_launch_listed(list, fall));

  // Ticking appends the key form at the end, never the display name.
  set_safe_launch(list, fall, true);
  EXPECT_EQ(list, (List{"Other", "ns-id-Fall"}));
  EXPECT_TRUE(is_safe_launch_listed(list, fall));
}

TEST(SafeLaunchList, MatchingIsExactAndADisplayNameNamesEveryGameOfThatName) {
  const List list = {"fall guys", "Twin"};
  EXPECT_FALSE(is_safe_launch_listed(list, game("Fall Guys", "Fall")));
  EXPECT_TRUE(is_safe_launch_listed(list, game("Twin", "A")));
  // Both Twin games match the single display-name entry, while ns-id-B matches only app B.
  EXPECT_TRUE(is_safe_launch_listed(list, game("Twin", "B")));
  EXPECT_TRUE(is_safe_launch_listed({"ns-id-B"}, game("Twin", "B")));
  EXPECT_FALSE(is_safe_launch_listed({"ns-id-B"}, game("Twin", "A")));
}

TEST(SafeLaunchList, SectionTitleCountsEntries) {
  // Zero gives an instruction as the title, one is spelled out as a word, and larger counts are
  // written in digits.
  EXPECT_EQ(safe_launch_section_title(0), "Force games to launch through Epic Launcher");
  EXPECT_EQ(safe_launch_section_title(1), "One game forced to launch through Epic Launcher");
  EXPECT_EQ(safe_launch_section_title(3), "3 games forced to launch through Epic Launcher");
}

}  // namespace
}  // namespace kelpo
