// The list a parsed shortcut keeps its tags in: items stay whole and in
// order across the move from its inline room to the heap, and copies and
// moves never share or lose them.
#include "shortcuts_vdf/inline_list.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelpo {
namespace {

using List = InlineList<std::string_view, 2>;

std::vector<std::string_view> items_of(const List& list) {
  return std::vector<std::string_view>(list.begin(), list.end());
}

TEST(InlineList, KeepsItemsInOrderWhetherInlineOrOnTheHeap) {
  const std::vector<std::string_view> all = {"a", "b", "c", "d", "e"};
  for (std::size_t count = 0; count <= all.size(); ++count) {
    SCOPED_TRACE(count);
    List list;
    for (std::size_t i = 0; i < count; ++i) list.push_back(all[i]);
    const std::vector<std::string_view> expected(all.begin(), all.begin() + count);
    EXPECT_EQ(items_of(list), expected);

    List copy = list;
    List assigned = {"x", "y", "z"};
    assigned = list;
    List moved = std::move(copy);
    EXPECT_EQ(items_of(moved), expected);
    EXPECT_EQ(items_of(assigned), expected);
    EXPECT_TRUE(copy.empty());  // a moved-from list is empty
    EXPECT_EQ(moved, list);

    // A copy is its own: changing it leaves the original as it was.
    assigned.push_back("new");
    EXPECT_EQ(items_of(list), expected);
    EXPECT_NE(assigned, list);

    List move_assigned = {"q"};
    move_assigned = std::move(moved);
    EXPECT_EQ(items_of(move_assigned), expected);
  }
}

TEST(InlineList, AssignsFromOtherItemTypes) {
  const std::vector<std::string> owned = {"one", "two", "three"};
  List list = {"old"};
  list.assign(owned.begin(), owned.end());
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], "one");
  EXPECT_EQ(list.back(), "three");
  EXPECT_EQ(list[2].data(), owned[2].data());  // borrows, as a view must
}

}  // namespace
}  // namespace kelpo
