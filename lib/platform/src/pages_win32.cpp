#include "pages.h"

// Windows maps the static workspace on first touch and offers large pages
// only to a process holding the lock-pages privilege, which a program run
// from a double click does not: nothing to ask for here.
void prefault(void* p, std::size_t n) {
  (void)p;
  (void)n;
}
