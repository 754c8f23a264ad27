// Memory for one large array that a process fills from start to end, such as
// the shortcuts read from a big shortcuts.vdf.
//
// A fresh process pays a page fault for every 4 KiB it writes for the first
// time; on a virtual machine each one can cost tens of microseconds, more
// than the work that fills the page. Where the system offers it (Linux's
// transparent huge pages), this memory is laid out so that it is faulted in
// 2 MiB at a time. Elsewhere it is plain memory from the system.
//
// Zero-filled, aligned to at least 4 KiB. Thread-safe.
#pragma once

#include <cstddef>

namespace kelpo::os {

// Arrays smaller than this come from the ordinary heap: they fit in memory a
// process already has, and a separate mapping would only cost a system call.
inline constexpr std::size_t kLargeMemoryThreshold = std::size_t{1} << 20;

// `bytes` (> 0) of memory, or nullptr when the system has none.
void* allocate_large_memory(std::size_t bytes) noexcept;

// Gives back memory from allocate_large_memory, with the same `bytes`.
void free_large_memory(void* memory, std::size_t bytes) noexcept;

}  // namespace kelpo::os
