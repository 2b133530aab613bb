#include "sdof_filter.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

namespace srs {

// The ramp-invariant transform: for a system H(s) whose response to the unit
// ramp is g(t), H(z) = (z - 1)^2 / (T z) * Z{g(nT)} reproduces the output
// exactly at the samples when the input is linear between them. With
// w = 2 pi fn, s = zeta w, wd = w sqrt(1 - zeta^2), E = exp(-s T), K = wd T,
// C = E cos K, S = E sin K, the denominator is z^2 - 2 C z + E^2 for both
// responses.
SdofCoefficients sdof_coefficients(Response response, double fn, double zeta, double rate) {
  assert(fn > 0 && zeta >= 0 && zeta < 1 && rate > 2 * fn);
  const double t = 1.0 / rate;
  const double w = 2 * std::numbers::pi * fn;
  const double sigma = zeta * w;
  const double wd = w * std::sqrt(1 - zeta * zeta);
  const double e = std::exp(-sigma * t);
  const double k = wd * t;
  const double c = e * std::cos(k);
  const double s = e * std::sin(k);
  const double e2 = e * e;
  SdofCoefficients r{};
  r.c1 = 2 * c;
  r.c2 = -e2;
  if (response == Response::kAbsoluteAcceleration) {
    // H(s) = (2 sigma s + w^2) / (s^2 + 2 sigma s + w^2); its ramp response
    // is t - exp(-sigma t) sin(wd t) / wd.
    const double sp = s / k;
    r.b0 = 1 - sp;
    r.b1 = 2 * (sp - c);
    r.b2 = e2 - sp;
    return r;
  }
  // H(s) = -1 / (s^2 + 2 sigma s + w^2). Times w^2, its ramp response is
  // -(p1 + t + exp(-sigma t) (p3 cos(wd t) + q sin(wd t))) with p1 = -2 zeta / w,
  // p3 = -p1, q = (2 zeta^2 - 1) / wd (partial fractions of H(s) / s^2). The
  // sums below lose about (w T)^3 / (2 zeta) of their digits to cancellation:
  // in long double, the coefficients keep 1e-9 up to rate / fn of several
  // thousand.
  using LD = long double;
  const LD tl = t, wl = w, zl = zeta;
  const LD wdl = wl * std::sqrt(1 - zl * zl);
  const LD el = std::exp(-zl * wl * tl), kl = wdl * tl;
  const LD cl = el * std::cos(kl), sl = el * std::sin(kl), e2l = el * el;
  const LD p1 = -2 * zl / wl;
  const LD q = (2 * zl * zl - 1) / wdl;
  const LD rr = q * sl + p1 * cl;  // q S - p3 C
  const LD n2 = -2 * cl * p1 + tl + p1 + rr;
  const LD n1 = p1 * e2l - 2 * cl * tl + 2 * cl * p1 - p1 - 2 * rr;
  const LD n0 = (tl - p1) * e2l + rr;
  const LD scale = -1 / (tl * wl * wl);
  r.b0 = static_cast<double>(n2 * scale);
  r.b1 = static_cast<double>(n1 * scale);
  r.b2 = static_cast<double>(n0 * scale);
  return r;
}

void run_group(FilterGroup& g, const double* x, std::size_t n) {
  double b0[kLanes], b1[kLanes], b2[kLanes], c1[kLanes], c2[kLanes];
  double y1[kLanes], y2[kLanes], hi[kLanes], lo[kLanes];
  for (std::size_t l = 0; l < kLanes; ++l) {
    b0[l] = g.c[l].b0, b1[l] = g.c[l].b1, b2[l] = g.c[l].b2;
    c1[l] = g.c[l].c1, c2[l] = g.c[l].c2;
    y1[l] = g.y1[l], y2[l] = g.y2[l], hi[l] = g.hi[l], lo[l] = g.lo[l];
  }
  double xm1 = g.x1, xm2 = g.x2;
  for (std::size_t i = 0; i < n; ++i) {
    const double x0 = x[i];
    for (std::size_t l = 0; l < kLanes; ++l) {
      // The terms that do not wait for the last output first: only one
      // multiplication and one addition lie on the recursion's path.
      const double y = (b0[l] * x0 + b1[l] * xm1 + b2[l] * xm2 + c2[l] * y2[l]) + c1[l] * y1[l];
      y2[l] = y1[l];
      y1[l] = y;
      hi[l] = y > hi[l] ? y : hi[l];
      lo[l] = y < lo[l] ? y : lo[l];
    }
    xm2 = xm1;
    xm1 = x0;
  }
  for (std::size_t l = 0; l < kLanes; ++l) {
    g.y1[l] = y1[l], g.y2[l] = y2[l], g.hi[l] = hi[l], g.lo[l] = lo[l];
  }
  g.x1 = xm1;
  g.x2 = xm2;
}

void run_tail(FilterGroup& g, std::size_t l, std::size_t n, double& hi, double& lo) {
  const SdofCoefficients& k = g.c[l];
  double xm1 = g.x1, xm2 = g.x2, y1 = g.y1[l], y2 = g.y2[l];
  hi = 0;
  lo = 0;
  bool first = true;
  for (std::size_t i = 0; i < n; ++i) {
    // The same arithmetic as in run_group, with a zero input.
    const double x0 = 0.0;
    const double y = (k.b0 * x0 + k.b1 * xm1 + k.b2 * xm2 + k.c2 * y2) + k.c1 * y1;
    y2 = y1;
    y1 = y;
    xm2 = xm1;
    xm1 = x0;
    if (first || y > hi) hi = y;
    if (first || y < lo) lo = y;
    first = false;
  }
}

}  // namespace srs
