/*
 * Checks allocate_large_memory and free_large_memory directly, and LargeArrayAllocator as a
 * std::vector allocator that uses large memory past kLargeMemoryThreshold. Fresh memory must be
 * zeroed, 4096-aligned and usable to its last byte, and impossible sizes are refused.
 */
#include "os/large_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>
#include <numeric>
#include <vector>

#include "os/large_array_allocator.h"

namespace kelpo::os {
namespace {

TEST(LargeMemory, IsZeroedWritableToItsLastByteAndPageAligned) {
  // Five MiB plus 7 bytes ends partway into a page, so the last byte lies in a partly used page.
  const std::size_t bytes = (std::size_t{5} << 20) + 7;  // not a whole page
  auto* memory = static_cast<unsigned char*>(allocate_large_memory(bytes));
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % 4096, 0u);
  EXPECT_EQ(memory[0], 0);
  EXPECT_EQ(memory[bytes / 2], 0);
  EXPECT_EQ(memory[bytes - 1], 0);
  memory[0] = 1;
  memory[bytes - 1] = 2;
  EXPECT_EQ(memory[bytes - 1], 2);
  free_large_memory(memory, bytes);
}

TEST(LargeMemory, ASizeNoSystemHasIsRefused) {
  EXPECT_EQ(allocate_large_memory(std::numeric_limits<std::size_t>::max() - 10), nullptr);
  using Allocator = LargeArrayAllocator<std::uint64_t>;
  // max/4 elements of 8 bytes would need about twice what size_t can hold, so allocate must throw
  // rather than let the byte count wrap.
  EXPECT_THROW(Allocator().allocate(std::numeric_limits<std::size_t>::max() / 4), std::bad_alloc);
}

// A vector grows from heap memory into large memory and back down (through
// shrink_to_fit) without losing an item.
TEST(LargeArrayAllocator, VectorKeepsItsItemsAcrossTheThreshold) {
  using Items = std::vector<std::uint64_t, LargeArrayAllocator<std::uint64_t>>;
  const std::size_t large = kLargeMemoryThreshold / sizeof(std::uint64_t) * 3;
  Items items;
  for (std::size_t i = 0; i < large; ++i) items.push_back(i);
  EXPECT_TRUE(Items::allocator_type::is_large(items.capacity()));
  EXPECT_EQ(std::accumulate(items.begin(), items.end(), std::uint64_t{0}),
            std::uint64_t{large} * (large - 1) / 2);
  items.resize(10);
  items.shrink_to_fit();
  EXPECT_FALSE(Items::allocator_type::is_large(items.capacity()));
  EXPECT_EQ(items.back(), 9u);
  Items copy = items;
  EXPECT_EQ(copy, items);
}

}  // namespace
}  // namespace kelpo::os
