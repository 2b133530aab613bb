#include "reorder.h"

#include "message.h"
#include "workspace.h"

void reorder() {
  const std::uint32_t m = ws.m;
  const std::uint32_t nm1 = m - 1;
  std::uint32_t md2 = m >> 1;
  say("\n nm1= %ld  md2=%ld  ns=%ld ", nm1, md2, ws.ns);

  // Each split gathers, within every group, the entries at even offsets into
  // the group's first half and those at odd offsets into its second half.
  // After nstages splits entry k holds what was at the bit reversal of k.
  for (std::uint32_t split = 1; split <= ws.nstages; ++split) {
    for (std::uint32_t k = 0; k < m; ++k) ws.scratch[k] = ws.samples[k].re;
    const std::uint32_t groups = 1u << (split - 1);
    std::uint32_t b = 0;
    for (std::uint32_t g = 0; g < groups; ++g) {
      ComplexSample* top = ws.samples + b;
      ComplexSample* bottom = ws.samples + b + md2;
      const float* from = ws.scratch + b;
      for (std::uint32_t t = 0; t < md2; ++t) {
        top[t] = ComplexSample{from[2 * t], 0.0f};
        bottom[t] = ComplexSample{from[2 * t + 1], 0.0f};
      }
      b += 2 * md2;
    }
    md2 >>= 1;
  }
}
