#include "sdof_filter.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <limits>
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
  // The relative displacement z: z'' + 2 sigma z' + w^2 z = -a. Over one
  // step, with a linear between the samples, the state x = (z, z') goes to
  // Phi x + G0 a[n-1] + G1 a[n], where with M = A T (A the system's matrix,
  // B = (0, -1) its input), G1 = T phi2(M) B and G0 = T (phi1(M) - phi2(M)) B,
  // phi1(M) = sum M^k / (k+1)!, phi2(M) = sum M^k / (k+2)!. Their series keep
  // every digit however small w T is, where a closed form would subtract
  // terms of order 1 / (w^3 T) to leave one of order T^2.
  using M2 = std::array<double, 4>;  // row by row
  auto mul = [](const M2& x, const M2& y) {
    return M2{x[0] * y[0] + x[1] * y[2], x[0] * y[1] + x[1] * y[3],
              x[2] * y[0] + x[3] * y[2], x[2] * y[1] + x[3] * y[3]};
  };
  const M2 m{0, t, -w * w * t, -2 * sigma * t};
  M2 power{1, 0, 0, 1};  // M^k
  M2 phi1{}, phi2{};
  double f1 = 1, f2 = 2;  // (k+1)!, (k+2)!
  // |M| <= w T (1 + 2 zeta) + T < 3 pi + T: 60 terms leave less than 1e-17.
  for (int j = 0; j < 60; ++j) {
    for (std::size_t i = 0; i < 4; ++i) {
      phi1[i] += power[i] / f1;
      phi2[i] += power[i] / f2;
    }
    power = mul(power, m);
    f1 *= j + 2;
    f2 *= j + 3;
  }
  // Phi = I + M phi1(M); its entries (1,2) and (2,2).
  const M2 mp = mul(m, phi1);
  const double phi12 = mp[1], phi22 = 1 + mp[3];
  // G = T phi B with B = (0, -1): minus T times phi's second column.
  const double g1z = -t * phi2[1], g1v = -t * phi2[3];
  const double g0z = -t * (phi1[1] - phi2[1]), g0v = -t * (phi1[3] - phi2[3]);
  // z = (1, 0) x: the numerator of (1, 0) adj(zI - Phi) (G0 + z G1).
  r.b0 = g1z;
  r.b1 = g0z - phi22 * g1z + phi12 * g1v;
  r.b2 = -phi22 * g0z + phi12 * g0v;
  return r;
}

namespace {

// Two lanes in one register (GCC's and Clang's vector extension, which every
// target of this build has): each lane's arithmetic is that of a scalar, so
// the results do not depend on the lane a filter runs in.
using V2 = double __attribute__((vector_size(16)));
constexpr std::size_t kVecs = kLanes / 2;
static_assert(kLanes % 2 == 0);

}  // namespace

void run_group(FilterGroup& g, const double* x, std::size_t n) {
  V2 b0[kVecs], b1[kVecs], b2[kVecs], c1[kVecs], c2[kVecs];
  V2 y1[kVecs], y2[kVecs], hi[kVecs], lo[kVecs];
  for (std::size_t v = 0; v < kVecs; ++v) {
    const SdofCoefficients& p = g.c[2 * v];
    const SdofCoefficients& q = g.c[2 * v + 1];
    b0[v] = V2{p.b0, q.b0}, b1[v] = V2{p.b1, q.b1}, b2[v] = V2{p.b2, q.b2};
    c1[v] = V2{p.c1, q.c1}, c2[v] = V2{p.c2, q.c2};
    y1[v] = V2{g.y1[2 * v], g.y1[2 * v + 1]}, y2[v] = V2{g.y2[2 * v], g.y2[2 * v + 1]};
    hi[v] = V2{g.hi[2 * v], g.hi[2 * v + 1]}, lo[v] = V2{g.lo[2 * v], g.lo[2 * v + 1]};
  }
  double xm1 = g.x1, xm2 = g.x2;
  for (std::size_t i = 0; i < n; ++i) {
    const double x0 = x[i];
    for (std::size_t v = 0; v < kVecs; ++v) {
      // The terms that do not wait for the last output first: only one
      // multiplication and one addition lie on the recursion's path.
      const V2 y = (b0[v] * x0 + b1[v] * xm1 + b2[v] * xm2 + c2[v] * y2[v]) + c1[v] * y1[v];
      y2[v] = y1[v];
      y1[v] = y;
      hi[v] = y > hi[v] ? y : hi[v];
      lo[v] = y < lo[v] ? y : lo[v];
    }
    xm2 = xm1;
    xm1 = x0;
  }
  for (std::size_t v = 0; v < kVecs; ++v) {
    for (std::size_t k = 0; k < 2; ++k) {
      g.y1[2 * v + k] = y1[v][k], g.y2[2 * v + k] = y2[v][k];
      g.hi[2 * v + k] = hi[v][k], g.lo[2 * v + k] = lo[v][k];
    }
  }
  g.x1 = xm1;
  g.x2 = xm2;
}

namespace {

// The phase of one sample, wd T, as the closed form of the tail takes it.
double phase_step(double fn, double zeta, double rate) {
  return 2 * std::numbers::pi * fn * std::sqrt(1 - zeta * zeta) * (1.0 / rate);
}

}  // namespace

bool sdof_represents(double fn, double zeta, double rate) {
  return fn < rate / 2 && phase_step(fn, zeta, rate) >= std::numeric_limits<double>::min();
}

void tail_extremes(const FilterGroup& g, std::size_t l, double fn, double zeta, double rate,
                   double n, double& hi, double& lo) {
  const SdofCoefficients& k = g.c[l];
  // The first two samples: the same arithmetic as in run_group, with zero
  // inputs.
  const double x0 = 0.0;
  const double ya = (k.b0 * x0 + k.b1 * g.x1 + k.b2 * g.x2 + k.c2 * g.y2[l]) + k.c1 * g.y1[l];
  const double yb = (k.b0 * x0 + k.b1 * x0 + k.b2 * g.x1 + k.c2 * g.y1[l]) + k.c1 * ya;
  hi = ya > yb ? ya : yb;
  lo = ya < yb ? ya : yb;
  if (!(n > 2)) return;

  // From yb on, with m samples after it, the output is
  //   f(m) = exp(a m) (A cos(K m) + D sin(K m) / sin K),
  // a = -sigma T and K = wd T the decay and the phase of one sample (the
  // poles E exp(+-iK) of the recursion), A = yb (c0) and D (d0) fitted to
  // f(-1) = ya. D is the small difference of two samples, not divided by sin K until
  // sin(K m) is: a slow oscillation keeps its digits.
  const double root = std::sqrt(1 - zeta * zeta);
  const double a = -zeta * 2 * std::numbers::pi * fn * (1.0 / rate);
  const double kt = phase_step(fn, zeta, rate);
  if (!(kt >= std::numeric_limits<double>::min()) || !std::isfinite(n)) {
    // Outside what the recursion represents: no extremes to give.
    hi = lo = std::numeric_limits<double>::quiet_NaN();
    return;
  }
  const double sk = std::sin(kt);
  const double c0 = yb;
  const double d0 = c0 * std::cos(kt) - std::exp(a) * ya;
  auto f = [&](double m) {
    return std::exp(a * m) * (c0 * std::cos(kt * m) + d0 * (std::sin(kt * m) / sk));
  };
  auto take = [&](double m) {
    const double y = f(m);
    if (y > hi) hi = y;
    if (y < lo) lo = y;
  };
  const double last = n - 2;  // the last sample, m from yb
  take(last);
  // f'(m) is zero where U cos(K m) + V sin(K m) = 0: times sin K / K, with
  // a / K = -zeta / sqrt(1 - zeta^2), which keeps its digits however small K.
  const double r = zeta / root;
  const double u = d0 - r * sk * c0;
  const double v = -r * d0 - sk * c0;
  const double theta = std::atan2(u, -v);  // in [-pi, pi]
  // Between two neighbouring extremes of the curve it is monotone: its
  // largest and smallest samples are the ends or the samples either side of
  // one of its extremes, which come every pi / K samples.
  const double top = kt * last;
  for (double j = std::ceil(-theta / std::numbers::pi); theta + j * std::numbers::pi < top; ++j) {
    const double at = (theta + j * std::numbers::pi) / kt;
    const double before = std::floor(at);
    for (const double m : {before - 1, before, before + 1, before + 2}) {
      if (m >= 1 && m < last) take(m);
    }
  }
}

}  // namespace srs
