#include "grid.h"

#include <cassert>
#include <cmath>

namespace srs {

std::vector<double> octave_grid(double fmin, double fmax, unsigned per_octave) {
  assert(fmin > 0 && fmin <= fmax && per_octave >= 1);
  std::vector<double> f;
  const double top = fmax * (1 + 1e-9);
  for (unsigned k = 0;; ++k) {
    // Each from fmin, not from the one before: no drift along the grid. The
    // whole octaves are exact powers of two; only the fraction is rounded.
    const double frac = static_cast<double>(k % per_octave) / static_cast<double>(per_octave);
    const double v = std::ldexp(fmin * std::exp2(frac), static_cast<int>(k / per_octave));
    if (v > top) break;
    f.push_back(v);
  }
  // The last value is fmax itself: one that lies within the rounding of
  // fmax's decimal is replaced, otherwise fmax follows.
  if (f.back() >= fmax / (1 + 1e-9)) {
    f.back() = fmax;
  } else {
    f.push_back(fmax);
  }
  return f;
}

double octave_grid_size(double fmin, double fmax, unsigned per_octave) {
  // The logarithms apart: fmax / fmin may be more than a double holds.
  const double octaves = std::log2(fmax) - std::log2(fmin);
  return octaves < 0 ? 0 : std::floor(octaves * per_octave) + 2;
}

}  // namespace srs
