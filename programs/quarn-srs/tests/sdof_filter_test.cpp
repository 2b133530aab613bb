// The filters against independent solutions of the single-degree-of-freedom
// system: the exact response to an input linear between samples (long
// double), and the classical half-sine shock spectra.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "grid.h"
#include "half_sine.h"
#include "spectrum.h"

namespace {

using LD = long double;
constexpr LD kPi = 3.141592653589793238462643383279502884L;

// The exact response, at the samples, of z'' + 2 sigma z' + w^2 z = -a(t)
// with a(t) linear between the samples x (then zeros for `tail` samples),
// from rest, the input rising from 0 over the step before the first sample: the absolute acceleration -(2 sigma z' + w^2 z) and the relative
// displacement z. Over one step the solution is a particular part linear in
// time plus a free damped oscillation, both in closed form.
struct Exact {
  std::vector<LD> accel, disp;
};
Exact exact_response(const std::vector<double>& x, std::size_t tail, LD fn, LD zeta, LD rate) {
  const LD w = 2 * kPi * fn, sigma = zeta * w, wd = w * std::sqrt(1 - zeta * zeta);
  const LD t = 1 / rate;
  const LD e = std::exp(-sigma * t), co = std::cos(wd * t), si = std::sin(wd * t);
  Exact r;
  LD z = 0, v = 0, a_prev = 0;
  const std::size_t n = x.size() + tail;
  for (std::size_t i = 0; i < n; ++i) {
    const LD a = i < x.size() ? static_cast<LD>(x[i]) : 0;
    {
      // -a(s) = -(alpha + beta s) over the step from the previous sample.
      const LD alpha = a_prev, beta = (a - a_prev) / t;
      const LD c1 = -beta / (w * w);
      const LD c0 = (-alpha - 2 * sigma * c1) / (w * w);
      const LD ah = z - c0;
      const LD bh = (v - c1 + sigma * ah) / wd;
      const LD zn = c0 + c1 * t + e * (ah * co + bh * si);
      const LD vn = c1 + e * ((-sigma * ah + wd * bh) * co + (-sigma * bh - wd * ah) * si);
      z = zn, v = vn;
    }
    a_prev = a;
    r.accel.push_back(-(2 * sigma * v + w * w * z));
    r.disp.push_back(z);
  }
  return r;
}

// A shock-like record: a decaying oscillation burst and a half-sine.
std::vector<double> test_record(double rate, std::size_t n) {
  std::vector<double> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    x[i] = 30 * std::exp(-t / 0.004) * std::sin(2 * std::numbers::pi * 700 * t) +
           (t < 0.011 ? 12 * std::sin(std::numbers::pi * t / 0.011) : 0.0) + 0.1 * std::cos(1.7 * static_cast<double>(i));
  }
  return x;
}

srs::Spectrum run(const std::vector<double>& x, const srs::SpectrumSetup& s, std::size_t block) {
  srs::Spectrum sp(s);
  for (std::size_t at = 0; at < x.size(); at += block) {
    sp.feed({x.data() + at}, std::min(block, x.size() - at));
  }
  sp.finish();
  return sp;
}

struct Ref {
  LD p_hi = 0, p_lo = 0, r_hi = 0, r_lo = 0, disp = 0;
};
Ref extremes(const Exact& e, std::size_t record) {
  Ref r;
  for (std::size_t i = 0; i < e.accel.size(); ++i) {
    const LD y = e.accel[i];
    if (i < record) {
      r.p_hi = std::max(r.p_hi, y), r.p_lo = std::min(r.p_lo, y);
    } else if (i == record) {
      r.r_hi = r.r_lo = y;
    } else {
      r.r_hi = std::max(r.r_hi, y), r.r_lo = std::min(r.r_lo, y);
    }
    r.disp = std::max(r.disp, std::fabs(e.disp[i]));
  }
  return r;
}

// Equal to 1e-9 of the spectrum's scale.
void expect_near(double got, LD want, LD scale, const char* what, double fn) {
  EXPECT_LE(std::fabs(static_cast<LD>(got) - want), 1e-9L * scale)
      << what << " at " << fn << " Hz: " << got << " against " << static_cast<double>(want);
}

TEST(SdofFilter, EqualsExactPiecewiseLinearSolution) {
  const double rate = 20000;
  const std::vector<double> x = test_record(rate, 4000);
  for (const double zeta : {0.0, 0.02, 0.05, 0.3}) {
    srs::SpectrumSetup s;
    // From 20,000 samples a period (where the filters' coefficients are
    // small differences) to five.
    s.freqs = {1, 5, 31.5, 100, 333, 1000, 1999, 4000};
    s.zeta = zeta;
    s.rate = rate;
    s.pseudo_velocity = true;
    s.threads = 2;
    // Blocks that do not divide the record: the state carries across.
    const srs::Spectrum sp = run(x, s, 777);
    const std::vector<srs::Extremes> got = sp.acceleration(0);
    const std::vector<double> pv = sp.pseudo_velocity(0);
    for (std::size_t k = 0; k < s.freqs.size(); ++k) {
      const double fn = s.freqs[k];
      // Damped: ten periods of tail, so that the filter's one period is
      // shown to hold the residual's extremes. Undamped, the free response
      // never decays, and its sampled extremes differ from cycle to cycle:
      // the same tail as the filter's.
      const auto tail = static_cast<std::size_t>(
          zeta > 0 ? 10 * srs::tail_samples(fn, zeta, rate) : srs::tail_samples(fn, zeta, rate));
      const Ref r = extremes(
          exact_response(x, tail, static_cast<LD>(fn), static_cast<LD>(zeta), static_cast<LD>(rate)),
          x.size());
      const LD scale = std::max(r.p_hi, -r.p_lo);
      SCOPED_TRACE(testing::Message() << "zeta " << zeta);
      expect_near(got[k].primary_hi, r.p_hi, scale, "primary max", fn);
      expect_near(got[k].primary_lo, r.p_lo, scale, "primary min", fn);
      expect_near(got[k].residual_hi, r.r_hi, scale, "residual max", fn);
      expect_near(got[k].residual_lo, r.r_lo, scale, "residual min", fn);
      const LD w = 2 * kPi * static_cast<LD>(fn);
      expect_near(pv[k], w * r.disp, w * r.disp, "pseudo-velocity", fn);
    }
  }
}

// Damping so near critical that one damped period is billions of samples:
// the tail is not run sample by sample, and its extremes still equal the
// exact solution's (whose tail here covers hundreds of decay times, after
// which nothing is left of the response).
TEST(SdofFilter, NearlyCriticalDampingEqualsExactSolution) {
  const double rate = 20000, zeta = 0.999999999999;
  const std::vector<double> x = test_record(rate, 4000);
  srs::SpectrumSetup s;
  s.freqs = {5, 100, 1000, 4000};
  s.zeta = zeta;
  s.rate = rate;
  const std::vector<srs::Extremes> got = run(x, s, 4000).acceleration(0);
  ASSERT_GT(srs::tail_samples(5, zeta, rate), 1e9);
  for (std::size_t k = 0; k < s.freqs.size(); ++k) {
    const double fn = s.freqs[k];
    const Ref r = extremes(exact_response(x, 200000, static_cast<LD>(fn), static_cast<LD>(zeta),
                                          static_cast<LD>(rate)),
                           x.size());
    const LD scale = std::max(r.p_hi, -r.p_lo);
    expect_near(got[k].residual_hi, r.r_hi, scale, "residual max", fn);
    expect_near(got[k].residual_lo, r.r_lo, scale, "residual min", fn);
  }
}

TEST(SdofFilter, UndampedHalfSineClassicalSpectra) {
  const double rate = 200000, tau = 0.01;
  const std::size_t m = 2000;  // tau * rate: the pulse ends on a sample
  std::vector<double> x(m + 1);
  for (std::size_t i = 0; i <= m; ++i) {
    x[i] = std::sin(std::numbers::pi * static_cast<double>(i) / static_cast<double>(m));
  }
  srs::SpectrumSetup s;
  s.freqs = {5, 20, 37, 73, 120, 150, 260, 700, 2000};
  s.zeta = 0;
  s.rate = rate;
  s.threads = 2;
  const std::vector<srs::Extremes> e = run(x, s, 4096).acceleration(0);
  for (std::size_t k = 0; k < s.freqs.size(); ++k) {
    const double fn = s.freqs[k], h = 2 * fn * tau;
    // A sampled sinusoid's largest sample falls short of its peak by up to
    // 1 - cos(pi fn / rate) of it; the linear interpolation of the pulse
    // adds less than 1e-6.
    const double tol = 1 - std::cos(std::numbers::pi * fn / rate) + 1e-6;
    const double p = half_sine_primary(h), r = half_sine_residual(h);
    EXPECT_NEAR(e[k].primary(), p, tol * std::max(p, 1.0)) << fn << " Hz, h " << h;
    EXPECT_NEAR(e[k].residual(), r, tol * std::max(r, 1.0)) << fn << " Hz, h " << h;
  }
}

// Lightly damped: the response during the pulse in closed form (the forced
// part through the transfer function at the pulse's frequency, the free part
// from rest), and the residual as the largest swing of the free decaying
// sinusoid that follows: its value at the pulse's end or its first extreme.
TEST(SdofFilter, LightlyDampedHalfSine) {
  const double rate = 200000, tau = 0.01, zeta = 0.02;
  const std::size_t m = 2000;
  std::vector<double> x(m + 1);
  for (std::size_t i = 0; i <= m; ++i) {
    x[i] = std::sin(std::numbers::pi * static_cast<double>(i) / static_cast<double>(m));
  }
  srs::SpectrumSetup s;
  s.freqs = {5, 20, 73, 150, 260, 700, 2000};
  s.zeta = zeta;
  s.rate = rate;
  const std::vector<srs::Extremes> e = run(x, s, 1000).acceleration(0);
  for (std::size_t k = 0; k < s.freqs.size(); ++k) {
    const double fn = s.freqs[k];
    const double w = 2 * std::numbers::pi * fn, sig = zeta * w, wd = w * std::sqrt(1 - zeta * zeta);
    const double om = std::numbers::pi / tau;
    // H(i om) = (2 sigma i om + w^2) / (w^2 - om^2 + 2 sigma i om).
    const std::complex<double> io(0, om);
    const std::complex<double> p = (2 * sig * io + w * w) / (io * io + 2 * sig * io + w * w);
    const double c1 = -p.imag(), c2 = (-om * p.real() + sig * c1) / wd;
    auto y = [&](double t) {
      return std::imag(p * std::exp(io * t)) +
             std::exp(-sig * t) * (c1 * std::cos(wd * t) + c2 * std::sin(wd * t));
    };
    auto dy = [&](double t) {
      return std::imag(p * io * std::exp(io * t)) +
             std::exp(-sig * t) * ((-sig * c1 + wd * c2) * std::cos(wd * t) +
                                   (-sig * c2 - wd * c1) * std::sin(wd * t));
    };
    double primary = 0;
    for (int i = 1; i <= 400000; ++i) primary = std::max(primary, std::fabs(y(tau * i / 400000.0)));
    const double y0 = y(tau), y1 = dy(tau);
    const double bb = (y1 + sig * y0) / wd;
    // y(s) = exp(-sig s) (y0 cos(wd s) + bb sin(wd s)); y'(s) = 0 where
    // tan(wd s) = (wd bb - sig y0) / (wd y0 + sig bb).
    double s1 = std::atan2(wd * bb - sig * y0, wd * y0 + sig * bb) / wd;
    while (s1 < 0) s1 += std::numbers::pi / wd;
    const double residual = std::max(
        std::fabs(y0), std::fabs(std::exp(-sig * s1) * (y0 * std::cos(wd * s1) + bb * std::sin(wd * s1))));
    const double tol = 1 - std::cos(std::numbers::pi * fn / rate) + 1e-6;
    EXPECT_NEAR(e[k].primary(), primary, tol * std::max(primary, 1.0)) << fn << " Hz";
    EXPECT_NEAR(e[k].residual(), residual, tol * std::max(residual, 1.0)) << fn << " Hz";
  }
}

TEST(Grid, TwelfthOctaves) {
  const std::vector<double> f = srs::octave_grid(10, 10000, 12);
  // 10 * 2^(119/12) = 9576 Hz is the last at most 10 kHz.
  ASSERT_EQ(f.size(), 120u);
  for (std::size_t k = 0; k < f.size(); ++k) {
    const LD want = 10 * std::pow(2.0L, static_cast<LD>(k) / 12);
    EXPECT_LE(std::fabs(static_cast<LD>(f[k]) - want), want * 3.4e-16L) << k;  // 1.5 units in the last place
  }
}

TEST(Grid, EndsOnFmaxWhenItIsOnTheGrid) {
  EXPECT_EQ(srs::octave_grid(100, 800, 1), (std::vector<double>{100, 200, 400, 800}));
  EXPECT_EQ(srs::octave_grid(100, 799.9, 1), (std::vector<double>{100, 200, 400}));
  EXPECT_EQ(srs::octave_grid(5, 5, 3), (std::vector<double>{5}));
  // A third octave from 1 Hz reaches 1000 Hz only in decimal: 2^(30/3) = 1024.
  EXPECT_EQ(srs::octave_grid(1, 1000, 3).size(), 30u);
}

TEST(Tail, OneDampedPeriodAndTwoSamples) {
  EXPECT_EQ(srs::tail_samples(100, 0, 10000), 102);
  // fd = 100 sqrt(1 - 0.36) = 80 Hz: 125 samples.
  EXPECT_EQ(srs::tail_samples(100, 0.6, 10000), 127);
}

// The closed form of the tail against its recursion run sample by sample
// (in long double, with the poles exp((-sigma +- i wd) T) in long double),
// from the state a record leaves: over one damped period as the spectrum
// takes it, and over several, where the extremes of later cycles of an
// undamped or lightly damped response may be the larger samples.
TEST(Tail, ClosedFormEqualsTheRecursion) {
  struct Case {
    double fn, zeta, rate, periods;
  };
  const Case cases[] = {
      {1, 0, 20000, 1},     {1, 0.05, 20000, 3},   {37, 0, 20000, 7},   {4000, 0, 10000, 1},
      {4999, 0, 10000, 9},  {4999, 0.02, 10000, 5}, {100, 0.6, 10000, 1}, {700, 0.3, 20000, 4},
      {200, 0.999999, 20000, 1}, {0.01, 0.05, 1000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fn << " Hz, zeta " << c.zeta << ", rate " << c.rate);
    const std::vector<double> x = test_record(c.rate, 3001);
    srs::FilterGroup g;
    g.c[0] = srs::sdof_coefficients(srs::Response::kAbsoluteAcceleration, c.fn, c.zeta, c.rate);
    srs::run_group(g, x.data(), x.size());
    const double n = std::ceil(c.periods * (srs::tail_samples(c.fn, c.zeta, c.rate) - 2)) + 2;
    double hi = 0, lo = 0;
    srs::tail_extremes(g, 0, c.fn, c.zeta, c.rate, n, hi, lo);

    const srs::SdofCoefficients& k = g.c[0];
    const LD w = 2 * kPi * static_cast<LD>(c.fn);
    const LD e = std::exp(-static_cast<LD>(c.zeta) * w / static_cast<LD>(c.rate));
    const LD kt = w * std::sqrt(1 - static_cast<LD>(c.zeta) * static_cast<LD>(c.zeta)) / static_cast<LD>(c.rate);
    const LD c1 = 2 * e * std::cos(kt), c2 = -e * e;
    LD y2 = static_cast<LD>(g.y2[0]), y1 = static_cast<LD>(g.y1[0]);
    const LD b1 = static_cast<LD>(k.b1), b2 = static_cast<LD>(k.b2);
    const LD kc1 = static_cast<LD>(k.c1), kc2 = static_cast<LD>(k.c2);
    const LD ya = b1 * static_cast<LD>(g.x1) + b2 * static_cast<LD>(g.x2) + kc2 * y2 + kc1 * y1;
    const LD yb = b2 * static_cast<LD>(g.x1) + kc2 * y1 + kc1 * ya;
    LD want_hi = std::max(ya, yb), want_lo = std::min(ya, yb);
    y2 = ya, y1 = yb;
    for (std::size_t i = 2; i < static_cast<std::size_t>(n); ++i) {
      const LD y = c1 * y1 + c2 * y2;
      y2 = y1, y1 = y;
      want_hi = std::max(want_hi, y), want_lo = std::min(want_lo, y);
    }
    const LD scale = std::max(std::fabs(ya), std::fabs(yb)) + want_hi - want_lo;
    expect_near(hi, want_hi, scale, "tail max", c.fn);
    expect_near(lo, want_lo, scale, "tail min", c.fn);
  }
}

}  // namespace
