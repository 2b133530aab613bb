// Hot loops built twice, for processors with and without AVX2, the copy
// picked once at start-up by the loader (an ifunc). Only where the toolchain
// has that mechanism: x86-64 ELF targets. Elsewhere the loop is built once;
// the attribute changes speed only, never a bit of a result, because each
// copy does the same operations in the same order on each lane.
#pragma once

#if defined(__x86_64__) && defined(__ELF__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define QUARN_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#endif

#ifndef QUARN_AVX2_CLONES
#define QUARN_AVX2_CLONES
#endif
