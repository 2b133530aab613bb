#include "estimate.h"

#include <cassert>
#include <cmath>

#include "stats.h"

namespace frf {

Estimate estimate(const CrossSpectra& cs, std::size_t j) {
  const std::vector<double>& xx = cs.gxx();
  const std::vector<double>& yy = cs.gyy(j);
  const std::vector<std::complex<double>>& xy = cs.gxy(j);
  const std::size_t lines = xx.size();
  Estimate e;
  e.h1.resize(lines);
  e.h2.resize(lines);
  e.coherence.resize(lines);
  for (std::size_t k = 0; k < lines; ++k) {
    const double re = xy[k].real(), im = xy[k].imag();
    const double cross = re * re + im * im;
    // Quotients written out: the library's complex division rescales, and
    // its rules for infinities are not wanted here.
    e.h1[k] = {re / xx[k], im / xx[k]};
    // Gyy / conj(Gxy) = Gyy Gxy / |Gxy|^2.
    e.h2[k] = {yy[k] * re / cross, yy[k] * im / cross};
    e.coherence[k] = cross / xx[k] / yy[k];
  }
  return e;
}

double phase_deg(std::complex<double> h) {
  return std::atan2(h.imag(), h.real()) * (180.0 / std::acos(-1.0));
}

double normal_z(double p) {
  assert(p > 0 && p < 1);
  // Z^2 is chi-square with one degree of freedom: P(|Z| <= z) = p.
  return std::sqrt(psd::chi2_quantile(p, 1.0));
}

double gain_error(double coherence, double dof) {
  // A coherence of one may come out a rounding above it.
  const double rest = coherence < 1.0 ? 1.0 - coherence : 0.0;
  return std::sqrt(rest) / (std::sqrt(coherence) * std::sqrt(dof));
}

}  // namespace frf
