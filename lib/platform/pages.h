// Memory pages of the static workspace.
#pragma once

#include <cstddef>

// Has the pages of [p, p + n) mapped now, in one request, rather than one
// fault at a time as the analysis first touches them, and as large pages
// where the system offers them (fewer faults, fewer address-translation
// misses). Harmless where the system cannot do it: the pages are then
// mapped on first touch as usual.
void prefault(void* p, std::size_t n);
