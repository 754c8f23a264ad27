// A standard allocator that takes arrays of kLargeMemoryThreshold bytes or
// more from allocate_large_memory and smaller ones from the heap, for a
// std::vector that a process fills once with many items (see
// large_memory.h). Stateless: any two compare equal.
#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <new>

#include "os/large_memory.h"

namespace kelpo::os {

template <typename T>
struct LargeArrayAllocator {
  using value_type = T;

  LargeArrayAllocator() noexcept = default;
  template <typename U>
  LargeArrayAllocator(const LargeArrayAllocator<U>&) noexcept {}

  // Whether an array of `count` items takes large memory.
  static bool is_large(std::size_t count) noexcept {
    return count >= kLargeMemoryThreshold / sizeof(T);
  }

  T* allocate(std::size_t count) {
    if (!is_large(count)) return std::allocator<T>().allocate(count);
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) {
      throw std::bad_array_new_length();
    }
    void* memory = allocate_large_memory(count * sizeof(T));
    if (memory == nullptr) throw std::bad_alloc();
    return static_cast<T*>(memory);
  }

  void deallocate(T* items, std::size_t count) noexcept {
    if (!is_large(count)) {
      std::allocator<T>().deallocate(items, count);
    } else {
      free_large_memory(items, count * sizeof(T));
    }
  }

  friend bool operator==(const LargeArrayAllocator&, const LargeArrayAllocator&) noexcept {
    return true;
  }
};

}  // namespace kelpo::os
