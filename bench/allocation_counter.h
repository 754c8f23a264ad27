// Counts the bytes that operator new hands out, for benchmarks that report
// memory: the global operator new and delete are replaced, so include this
// from exactly one file of a benchmark program. Single-threaded benchmarks
// only: the counters are plain numbers.
#pragma once

#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace bench_memory {

// Bytes held now, and the most held since the benchmark last set it.
inline std::size_t g_live = 0;
inline std::size_t g_peak = 0;

}  // namespace bench_memory

// GCC cannot see that these free() calls pair with the malloc() below.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  bench_memory::g_live += malloc_usable_size(p);
  bench_memory::g_peak = std::max(bench_memory::g_peak, bench_memory::g_live);
  return p;
}
void* operator new(std::size_t size, std::align_val_t) { return operator new(size); }
void operator delete(void* p) noexcept {
  if (p != nullptr) bench_memory::g_live -= malloc_usable_size(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete(void* p, std::align_val_t) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { operator delete(p); }
