#include "band.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace band {

double line_width_in(double f, double df, double f1, double f2) {
  assert(df >= 0.0 && f1 <= f2);
  const double lo = std::max(f - df / 2.0, f1);
  const double hi = std::min(f + df / 2.0, f2);
  return hi > lo ? hi - lo : 0.0;
}

double mean_square(std::span<const double> psd, double f0, double df, double f1, double f2) {
  assert(df > 0.0 && f1 <= f2);
  double sum = 0.0;
  for (std::size_t k = 0; k < psd.size(); ++k) {
    if (!std::isfinite(psd[k])) continue;
    // From the line's index, not by adding df up, so that the edges fall
    // where the file's own frequencies put them.
    const double f = f0 + static_cast<double>(k) * df;
    const double w = line_width_in(f, df, f1, f2);
    if (w > 0.0) sum += psd[k] * w;
  }
  return sum;
}

}  // namespace band
