#include "reorder.h"

#include "message.h"
#include "workspace.h"

namespace {

// One split of every group of 2 * md2 values, from the row of values `from`
// to the row of pairs `to` (pair j holds values 2j and 2j + 1): the values at
// even offsets of a group go to its first half, those at odd offsets to its
// second half. Requires md2 even.
void split_into_pairs(const float* from, ComplexSample* to, std::uint32_t m, std::uint32_t md2) {
  for (std::uint32_t b = 0; b < m; b += 2 * md2) {
    const float* group = from + b;
    ComplexSample* top = to + b / 2;
    ComplexSample* bottom = to + (b + md2) / 2;
    for (std::uint32_t t = 0; t < md2 / 2; ++t) {
      top[t] = ComplexSample{group[4 * t], group[4 * t + 2]};
      bottom[t] = ComplexSample{group[4 * t + 1], group[4 * t + 3]};
    }
  }
}

// The same split from a row of pairs to a row of values: pair t of a group
// holds the values at offsets 2t and 2t + 1.
void split_from_pairs(const ComplexSample* from, float* to, std::uint32_t m, std::uint32_t md2) {
  for (std::uint32_t b = 0; b < m; b += 2 * md2) {
    const ComplexSample* group = from + b / 2;
    float* top = to + b;
    float* bottom = to + b + md2;
    for (std::uint32_t t = 0; t < md2; ++t) {
      top[t] = group[t].re;
      bottom[t] = group[t].im;
    }
  }
}

}  // namespace

void reorder() {
  const std::uint32_t m = ws.m;
  const std::uint32_t nm1 = m - 1;
  std::uint32_t md2 = m >> 1;
  say("\n nm1= %ld  md2=%ld  ns=%ld ", nm1, md2, ws.ns);
  if (ws.nstages == 0) return;  // a single sample: nothing moves, nothing is cleared

  // Each split gathers, within every group, the entries at even offsets into
  // the group's first half and those at odd offsets into its second half; the
  // groups halve from split to split. After nstages splits entry k holds what
  // was at the bit reversal of k.
  //
  // The real parts go back and forth between two rows, the scratch and work
  // (m values as m/2 pairs), one split after the other, and land in the
  // samples with their imaginary parts cleared once the splits are done: the
  // same values in the same places as splitting the samples in place, with a
  // third of the memory traffic. The last split, of groups of two, leaves
  // every value where it is.
  float* const values = ws.scratch;
  ComplexSample* const pairs = ws.work;
  for (std::uint32_t k = 0; k < m; ++k) values[k] = ws.samples[k].re;
  bool in_pairs = false;
  for (std::uint32_t split = 1; split < ws.nstages; ++split) {
    if (in_pairs) {
      split_from_pairs(pairs, values, m, md2);
    } else {
      split_into_pairs(values, pairs, m, md2);
    }
    in_pairs = !in_pairs;
    md2 >>= 1;
  }
  for (std::uint32_t k = 0; k < m; ++k) {
    const float v = in_pairs ? (k % 2 == 0 ? pairs[k / 2].re : pairs[k / 2].im) : values[k];
    ws.samples[k] = ComplexSample{v, 0.0f};
  }
}
