#include "os/large_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <limits>

namespace kelpo::os {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t round_up(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

}  // namespace

// The mapping is cut to whole 2 MiB pages at a 2 MiB boundary, since the
// kernel backs only such ranges with huge pages: one more than needed is
// mapped, and the unaligned ends are given back at once. The array's last
// huge page may be only partly used; that costs at most 2 MiB less 4 KiB of
// memory that is never written.
void* allocate_large_memory(std::size_t bytes) noexcept {
  // No system has that much, and the sizes below must not wrap around.
  if (bytes > std::numeric_limits<std::size_t>::max() / 2) return nullptr;
  const std::size_t size = round_up(bytes, kHugePage);
  const std::size_t mapped = size + kHugePage;
  void* start = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) return nullptr;
  const auto first = reinterpret_cast<std::uintptr_t>(start);
  const std::uintptr_t aligned = round_up(first, kHugePage);
  if (aligned > first) munmap(start, aligned - first);
  const std::uintptr_t end = first + mapped;
  if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
  void* memory = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  // Only advice: without huge pages the memory works as well, 4 KiB at a
  // time.
  madvise(memory, size, MADV_HUGEPAGE);
#endif
  return memory;
}

void free_large_memory(void* memory, std::size_t bytes) noexcept {
  if (memory != nullptr) munmap(memory, round_up(bytes, kHugePage));
}

}  // namespace kelpo::os
