#include "os/large_memory.h"

#include <windows.h>

namespace kelpo::os {

// Large pages need a privilege that ordinary accounts lack, so this is plain
// committed memory; Windows faults it in cheaply enough.
void* allocate_large_memory(std::size_t bytes) noexcept {
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void free_large_memory(void* memory, std::size_t) noexcept {
  if (memory != nullptr) VirtualFree(memory, 0, MEM_RELEASE);
}

}  // namespace kelpo::os
