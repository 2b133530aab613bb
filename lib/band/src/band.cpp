#include "band.h"

#include <algorithm>
#include <cassert>

namespace band {

namespace {

// The length of [lo, hi] inside [f1, f2].
double overlap(double lo, double hi, double f1, double f2) {
  const double a = std::max(lo, f1);
  const double b = std::min(hi, f2);
  return b > a ? b - a : 0.0;
}

}  // namespace

double line_width_in(double f, double df, double f1, double f2, double nyquist) {
  assert(df >= 0.0 && f1 <= f2);
  const double lo = f - df / 2.0;
  const double hi = f + df / 2.0;
  double w = overlap(std::max(lo, 0.0), std::min(hi, nyquist), f1, f2);
  // Only the 0 Hz line and the Nyquist line hold their mirror's power: a
  // spectrum whose lines do not start at 0 Hz has no power below its first.
  if (f == 0.0 && lo < 0.0) w += overlap(0.0, -lo, f1, f2);
  if (f == nyquist && hi > nyquist) w += overlap(nyquist - (hi - nyquist), nyquist, f1, f2);
  return w;
}

double mean_square(std::span<const double> psd, double f0, double df, double f1, double f2,
                   double nyquist) {
  assert(df > 0.0 && f1 <= f2);
  double sum = 0.0;
  for (std::size_t k = 0; k < psd.size(); ++k) {
    if (!std::isfinite(psd[k])) continue;
    // From the line's index, not by adding df up, so that the edges fall
    // where the file's own frequencies put them.
    const double f = f0 + static_cast<double>(k) * df;
    const double w = line_width_in(f, df, f1, f2, nyquist);
    if (w > 0.0) sum += psd[k] * w;
  }
  return sum;
}

}  // namespace band
