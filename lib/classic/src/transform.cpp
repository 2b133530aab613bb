#include "transform.h"

#include <cmath>

#include "message.h"
#include "simd_clones.h"
#include "spectra.h"
#include "trig.h"
#include "workspace.h"

namespace {

// Every product, sum and difference is evaluated in double from
// single-precision operands and rounded to single precision where it is
// stored; with -ffp-contract=off nothing is fused or reordered.
constexpr double d(float x) { return static_cast<double>(x); }
inline float mul_sub(float a, float b, float c, float e) {
  return static_cast<float>(d(a) * d(b) - d(c) * d(e));
}
inline float mul_add(float a, float b, float c, float e) {
  return static_cast<float>(d(a) * d(b) + d(c) * d(e));
}
inline float add(float a, float b) { return static_cast<float>(d(a) + d(b)); }
inline float sub(float a, float b) { return static_cast<float>(d(a) - d(b)); }

// Stage 1: two-point butterflies, no multiplications.
void first_stage() {
  for (std::uint32_t j = 0; j + 1 < ws.m; j += 2) {
    const ComplexSample a = ws.samples[j];
    const ComplexSample b = ws.samples[j + 1];
    ws.samples[j] = ComplexSample{add(a.re, b.re), add(a.im, b.im)};
    ws.samples[j + 1] = ComplexSample{sub(a.re, b.re), sub(a.im, b.im)};
  }
}

// The twiddle factors exp(-2 pi i p / span) of one stage, p < span/2, each
// from its own angle (p * tpi) / span. No entry is special-cased: the quarter
// turn holds the computed cosine, ~6.12e-17.
//
// The angle of an even entry p equals, to the bit, the angle of entry p/2 of
// the stage before: p * tpi is exactly twice (p/2) * tpi, and dividing twice
// that by twice the span rounds the same quotient. So those entries are
// already in work, from the previous stage's table, and only the odd ones
// need a cosine and a sine. The table is spread out from the top down, so
// that no entry is overwritten before it has been moved.
void twiddles(int span) {
  const int h = span / 2;
  const bool have_previous = span > 4;
  for (int p = h - 1; p >= 0; --p) {
    if (have_previous && p % 2 == 0) {
      ws.work[p] = ws.work[p / 2];
      continue;
    }
    const double theta = (static_cast<double>(p) * ws.tpi) / static_cast<double>(span);
    double c;
    double sn;
    cos_sin(theta, c, sn);
    ws.work[p] = ComplexSample{static_cast<float>(c), static_cast<float>(-sn)};
  }
}

// Built for AVX2 too where the platform can pick a copy at start-up: the
// wider vectors do the same operations in the same order on each lane, so
// the results are the same to the bit.
QUARN_AVX2_CLONES void butterflies(int span) {
  const int h = span / 2;
  const int groups = static_cast<int>(ws.m / static_cast<std::uint32_t>(span));
  for (int g = 0; g < groups; ++g) {
    ComplexSample* top = ws.samples + g * span;
    ComplexSample* bottom = top + h;
    for (int q = 0; q < h; ++q) {
      const ComplexSample w = ws.work[q];
      const ComplexSample a = top[q];
      const ComplexSample b = bottom[q];
      const ComplexSample t{mul_sub(b.re, w.re, b.im, w.im), mul_add(b.im, w.re, b.re, w.im)};
      top[q] = ComplexSample{add(a.re, t.re), add(a.im, t.im)};
      bottom[q] = ComplexSample{sub(a.re, t.re), sub(a.im, t.im)};
    }
  }
}

}  // namespace

void ctstages() {
  say("\n m= %ld  nstages= %ld \n\n", ws.m, ws.nstages);
  first_stage();
  int span = 4;
  for (std::uint32_t s = 2; s <= ws.nstages; ++s) {
    say("\n i=%ld / %ld ", s, ws.nstages);
    twiddles(span);
    butterflies(span);
    span <<= 1;
  }
}

void ctfourier() {
  ctstages();
  outspectra();
}
