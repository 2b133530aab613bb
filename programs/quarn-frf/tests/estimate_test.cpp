// The averaged cross-spectra and the estimates made from them, against the
// same worked out directly in long double: each segment detrended by least
// squares, windowed from the cosine sum, transformed by a direct DFT, and
// H1, H2 and the coherence formed from the averaged densities.
#include "estimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "cross.h"

namespace {

using cld = std::complex<long double>;
const long double kPi = 3.141592653589793238462643383279502884L;

std::vector<long double> window(const std::string& name, std::size_t n) {
  std::vector<long double> a = {1.0L};
  if (name == "hann") a = {0.5L, 0.5L};
  if (name == "blackman") a = {0.42L, 0.5L, 0.08L};
  std::vector<long double> w(n, 0.0L);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = 0; k < a.size(); ++k) {
      w[i] += (k % 2 == 0 ? 1 : -1) * a[k] *
              std::cos(2 * kPi * static_cast<long double>(k * i) / static_cast<long double>(n));
    }
  }
  return w;
}

// The transform of one detrended, windowed segment, lines 0 .. n/2.
std::vector<cld> segment(const std::vector<double>& x, std::size_t start, std::size_t n,
                         const std::vector<long double>& w, const std::string& detrend) {
  std::vector<long double> s(x.begin() + static_cast<std::ptrdiff_t>(start),
                             x.begin() + static_cast<std::ptrdiff_t>(start + n));
  if (detrend != "none") {
    long double si = 0, sx = 0, sii = 0, six = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const auto t = static_cast<long double>(i);
      si += t;
      sx += s[i];
      sii += t * t;
      six += t * s[i];
    }
    const auto N = static_cast<long double>(n);
    long double b = 0;
    if (detrend == "linear" && n > 1) b = (N * six - si * sx) / (N * sii - si * si);
    const long double a = (sx - b * si) / N;
    for (std::size_t i = 0; i < n; ++i) s[i] -= a + b * static_cast<long double>(i);
  }
  std::vector<cld> out(n / 2 + 1);
  for (std::size_t k = 0; k <= n / 2; ++k) {
    for (std::size_t i = 0; i < n; ++i) {
      const long double ph = -2 * kPi * static_cast<long double>((k * i) % n) / static_cast<long double>(n);
      out[k] += s[i] * w[i] * cld(std::cos(ph), std::sin(ph));
    }
  }
  return out;
}

struct Direct {
  std::vector<cld> h1, h2;
  std::vector<long double> coherence;
};

Direct direct(const std::vector<double>& x, const std::vector<double>& y, const std::string& win,
              std::size_t n, std::size_t noverlap, const std::string& detrend) {
  const std::vector<long double> w = window(win, n);
  std::vector<long double> xx(n / 2 + 1), yy(n / 2 + 1);
  std::vector<cld> xy(n / 2 + 1);
  for (std::size_t start = 0; start + n <= x.size(); start += n - noverlap) {
    const std::vector<cld> X = segment(x, start, n, w, detrend);
    const std::vector<cld> Y = segment(y, start, n, w, detrend);
    for (std::size_t k = 0; k <= n / 2; ++k) {
      xx[k] += std::norm(X[k]);
      yy[k] += std::norm(Y[k]);
      xy[k] += std::conj(X[k]) * Y[k];
    }
  }
  Direct d;
  for (std::size_t k = 0; k <= n / 2; ++k) {
    d.h1.push_back(xy[k] / xx[k]);
    d.h2.push_back(yy[k] / std::conj(xy[k]));
    d.coherence.push_back(std::norm(xy[k]) / (xx[k] * yy[k]));
  }
  return d;
}

// Rows of three channels: a response, the reference, a second response; the
// responses partly the reference filtered, partly their own noise.
std::vector<double> rows(std::size_t count) {
  std::mt19937_64 gen(7);
  std::normal_distribution<double> normal;
  std::vector<double> r(count * 3);
  double before = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const double x = normal(gen);
    r[3 * i + 1] = x + 0.5;  // an offset for the detrend
    r[3 * i] = 0.7 * x - 0.4 * before + 0.3 * normal(gen) + 1e-3 * static_cast<double>(i);
    r[3 * i + 2] = -2.0 * before + 0.05 * normal(gen);
    before = x;
  }
  return r;
}

std::vector<double> column(const std::vector<double>& r, std::size_t c) {
  std::vector<double> v;
  for (std::size_t i = c; i < r.size(); i += 3) v.push_back(r[i]);
  return v;
}

TEST(CrossSpectra, EstimatesAgreeWithTheDirectFormula) {
  struct Case {
    const char* window;
    std::size_t n;
    double overlap;
    const char* detrend;
    std::size_t length;
  };
  // Odd and even segments, overlaps from none to most, each detrend, a
  // record that ends inside a segment, and a single segment.
  const Case cases[] = {
      {"hann", 64, 0.5, "mean", 1000},      {"hann", 63, 0.5, "linear", 1000},
      {"blackman", 45, 0.75, "none", 500},  {"rect", 32, 0.0, "mean", 301},
      {"hann", 100, 0.5, "mean", 100},      {"blackman", 16, 0.9, "linear", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.window) + " n=" + std::to_string(c.n) + " " + c.detrend);
    psd::Window w{};
    psd::Detrend d{};
    ASSERT_TRUE(psd::parse_window(c.window, w));
    ASSERT_TRUE(psd::parse_detrend(c.detrend, d));
    const std::size_t nov = psd::overlap_samples(c.overlap, c.n);
    const std::vector<double> r = rows(c.length);
    frf::CrossSpectra cs(w, d, c.n, nov, 1, {0, 2});
    // Fed in uneven pieces: the segments must not depend on the blocks.
    for (std::size_t i = 0, piece = 1; i < c.length; i += piece, piece = piece * 5 % 41 + 1) {
      cs.feed(r.data() + 3 * i, std::min(piece, c.length - i), 3);
    }
    EXPECT_EQ(cs.segments(), (c.length - nov) / (c.n - nov));
    for (std::size_t j = 0; j < 2; ++j) {
      const frf::Estimate got = frf::estimate(cs, j);
      const Direct want = direct(column(r, 1), column(r, j == 0 ? 0 : 2), c.window, c.n, nov, c.detrend);
      double worst = 0;
      for (std::size_t k = 0; k < want.h1.size(); ++k) {
        const cld h1(static_cast<long double>(got.h1[k].real()), static_cast<long double>(got.h1[k].imag()));
        const cld h2(static_cast<long double>(got.h2[k].real()), static_cast<long double>(got.h2[k].imag()));
        worst = std::max(worst, static_cast<double>(std::abs(h1 - want.h1[k]) / std::abs(want.h1[k])));
        worst = std::max(worst, static_cast<double>(std::abs(h2 - want.h2[k]) / std::abs(want.h2[k])));
        worst = std::max(worst, static_cast<double>(std::fabs(static_cast<long double>(got.coherence[k]) - want.coherence[k])));
      }
      EXPECT_LT(worst, 1e-10) << "response " << j;
    }
  }
}

// A response that is the reference times a constant: H1 and H2 are that
// constant and the coherence 1 at every line.
TEST(CrossSpectra, AGainAlone) {
  const std::vector<double> r = rows(4000);
  std::vector<double> two(2 * 4000);
  for (std::size_t i = 0; i < 4000; ++i) {
    two[2 * i] = r[3 * i + 1];
    two[2 * i + 1] = -3 * r[3 * i + 1];
  }
  frf::CrossSpectra cs(psd::Window::kHann, psd::Detrend::kMean, 256, 128, 0, {1});
  cs.feed(two.data(), 4000, 2);
  const frf::Estimate e = frf::estimate(cs, 0);
  for (std::size_t k = 0; k < cs.lines(); ++k) {
    EXPECT_NEAR(e.h1[k].real(), -3, 1e-12);
    EXPECT_NEAR(e.h1[k].imag(), 0, 1e-12);
    EXPECT_NEAR(std::abs(e.h2[k]), 3, 1e-12);
    EXPECT_NEAR(e.coherence[k], 1, 1e-12);
    EXPECT_NEAR(std::fabs(frf::phase_deg(e.h1[k])), 180, 1e-9);
  }
}

// The normal quantiles of the bounds, from the tables.
TEST(Bounds, NormalQuantiles) {
  EXPECT_NEAR(frf::normal_z(0.90), 1.6448536269514722, 1e-12);
  EXPECT_NEAR(frf::normal_z(0.95), 1.959963984540054, 1e-12);
  EXPECT_NEAR(frf::normal_z(0.99), 2.5758293035489004, 1e-12);
}

// The random error at a coherence of one is nil (and stays so a rounding
// above one); the lower bound stops at zero.
TEST(Bounds, TheirEnds) {
  EXPECT_EQ(frf::gain_error(1.0, 30), 0.0);
  EXPECT_EQ(frf::gain_error(1.0 + 2.2e-16, 30), 0.0);
  EXPECT_NEAR(frf::gain_error(0.5, 100), 0.1, 1e-15);
  EXPECT_EQ(frf::lower_bound(2.0, 0.6, 1.96), 0.0);
  EXPECT_NEAR(frf::upper_bound(2.0, 0.1, 1.96), 2.392, 1e-12);
}

}  // namespace
