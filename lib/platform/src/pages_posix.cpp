/*
 * Asks the kernel to back a range with huge pages and map it at once, where both advice values
 * exist; otherwise does nothing.
 */
#include "pages.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

void prefault(void* p, std::size_t n) {
#if defined(MADV_POPULATE_WRITE) && defined(MADV_HUGEPAGE)
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  // The start is rounded down to a page boundary, as madvise requires.
  const auto first = reinterpret_cast<std::uintptr_t>(p) & ~(page - 1);
  const auto last = reinterpret_cast<std::uintptr_t>(p) + n;
  void* const start = reinterpret_cast<void*>(first);
  madvise(start, last - first, MADV_HUGEPAGE);
  madvise(start, last - first, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)n;
#endif
}
