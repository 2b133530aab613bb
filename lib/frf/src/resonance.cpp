#include "resonance.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace frf {

namespace {

// The lowest magnitude from line k towards the end in direction dir, up to
// the first line above m[k] (or the end).
double base(const std::vector<double>& m, std::size_t k, int dir) {
  double low = m[k];
  for (std::size_t i = k; dir < 0 ? i-- > 0 : ++i < m.size();) {
    if (m[i] > m[k]) break;
    low = std::min(low, m[i]);
  }
  return low;
}

// The frequency where the magnitude first falls to level from line k
// towards direction dir, interpolated between the two lines about it.
// Requires such a line.
double crossing(const std::vector<double>& m, std::size_t k, int dir, double level, double df) {
  std::size_t i = k;
  for (;;) {
    const std::size_t next = dir < 0 ? i - 1 : i + 1;
    assert(next < m.size());
    if (m[next] <= level) {
      const double t = (m[i] - level) / (m[i] - m[next]);
      return (static_cast<double>(i) + (dir < 0 ? -t : t)) * df;
    }
    i = next;
  }
}

}  // namespace

std::vector<Resonance> resonances(const std::vector<double>& magnitude,
                                  const std::vector<double>& coherence, double df,
                                  double min_coherence, double prominence) {
  assert(prominence >= std::sqrt(2.0));
  const std::vector<double>& m = magnitude;
  std::vector<Resonance> out;
  for (std::size_t k = 1; k + 1 < m.size(); ++k) {
    if (!(m[k] > m[k - 1] && m[k] >= m[k + 1]) || !(coherence[k] >= min_coherence)) continue;
    const double highest_base = std::max(base(m, k, -1), base(m, k, +1));
    if (!(m[k] >= prominence * highest_base)) continue;
    Resonance r;
    r.line = k;
    r.frequency = static_cast<double>(k) * df;
    r.magnitude = m[k];
    const double half = m[k] / std::sqrt(2.0);
    r.f_low = crossing(m, k, -1, half, df);
    r.f_high = crossing(m, k, +1, half, df);
    r.q = r.frequency / (r.f_high - r.f_low);
    out.push_back(r);
  }
  return out;
}

}  // namespace frf
