/*
 * Asks the kernel to fault in, writable, the pages covering p to p+n, with the start rounded down
 * to a page boundary; without MADV_POPULATE_WRITE it does nothing.
 */
#include "pages.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

void prefault(void* p, std::size_t n) {
#ifdef MADV_POPULATE_WRITE
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<std::uintptr_t>(p) & ~(page - 1);
  const auto last = reinterpret_cast<std::uintptr_t>(p) + n;
  madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)n;
#endif
}
