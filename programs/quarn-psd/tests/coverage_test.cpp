// Do the confidence bounds hold what they say? Many records of white noise of
// a known level, each estimated and bounded as quarn-psd does: the bounds for
// the probability P must hold the true level a share P of the time, within
// what chance allows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "stats.h"
#include "welch.h"

namespace {

struct Case {
  psd::Average average;
  psd::Window window;
  double overlap;
  std::size_t segments;
};

// The shares of the lines whose bounds for each probability p hold the true
// level, over `records`
// records of unit-variance white noise at a rate of 2 Hz (a one-sided level
// of 1 per Hz), each of `segments` segments of 64 samples. Every fourth line
// between 0 Hz and the Nyquist line is counted, far enough apart to be
// nearly independent under any of these windows.
std::vector<double> coverage(const Case& c, const std::vector<double>& p, std::size_t records,
                             std::size_t& trials) {
  constexpr std::size_t n = 64;
  const std::size_t noverlap = psd::overlap_samples(c.overlap, n);
  const std::size_t length = c.segments * (n - noverlap) + noverlap;
  std::mt19937_64 gen(20261213 + c.segments);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<double> x(length);
  std::vector<std::size_t> held(p.size(), 0);
  trials = 0;
  std::vector<psd::BoundFactors> b(p.size());
  for (std::size_t r = 0; r < records; ++r) {
    for (double& v : x) v = noise(gen);
    psd::Welch w(c.window, psd::Detrend::kNone, n, noverlap, c.average);
    w.feed(x.data(), x.size());
    if (r == 0) {
      EXPECT_EQ(w.segments(), c.segments);
      const double dof = c.average == psd::Average::kMedian
                             ? psd::median_dof(w.window(), w.step(), w.segments())
                             : psd::equivalent_dof(w.window(), w.step(), w.segments());
      for (std::size_t i = 0; i < p.size(); ++i) b[i] = psd::bound_factors(dof, p[i]);
    }
    const std::vector<double> d = w.density(2.0);
    for (std::size_t k = 4; k < n / 2; k += 4) {
      ++trials;
      for (std::size_t i = 0; i < p.size(); ++i) {
        if (d[k] * b[i].lower <= 1.0 && 1.0 <= d[k] * b[i].upper) ++held[i];
      }
    }
  }
  std::vector<double> share;
  for (const std::size_t h : held) share.push_back(static_cast<double>(h) / static_cast<double>(trials));
  return share;
}

TEST(Confidence, BoundsHoldTheTrueLevelAsOftenAsTheySay) {
  using psd::Average;
  using psd::Window;
  std::vector<Case> cases;
  for (const Average a : {Average::kMean, Average::kMedian}) {
    for (const std::size_t k : {std::size_t{5}, std::size_t{10}, std::size_t{50}}) {
      cases.push_back({a, Window::kRect, 0.0, k});
      cases.push_back({a, Window::kHann, 0.5, k});
      cases.push_back({a, Window::kHamming, 0.25, k});
    }
    cases.push_back({a, Window::kBlackman, 0.75, 20});
  }
  const std::vector<double> probabilities = {0.9, 0.5};
#if defined(QUARN_SANITIZED)
  // The sanitizers look at the same code with a tenth of the records; the
  // band below widens with the fewer trials.
  constexpr std::size_t kRecords = 100;
#else
  constexpr std::size_t kRecords = 1000;
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.average == Average::kMedian ? "median" : "mean") + ", " +
                 psd::window_name(c.window) + ", overlap " + std::to_string(c.overlap) + ", " +
                 std::to_string(c.segments) + " segments");
    std::size_t trials = 0;
    const std::vector<double> got = coverage(c, probabilities, kRecords, trials);
    for (std::size_t i = 0; i < probabilities.size(); ++i) {
      // Four standard deviations of the share of a binomial count.
      const double p = probabilities[i];
      const double sd = std::sqrt(p * (1 - p) / static_cast<double>(trials));
      EXPECT_NEAR(got[i], p, 4 * sd) << "P " << p;
    }
  }
}

// The median of K periodograms has fewer degrees of freedom than their mean:
// 2K ln^2 2 for many independent segments; exactly 2 for one, and for two
// (whose median is their mean) 4.
TEST(Confidence, MedianDegreesOfFreedom) {
  const std::vector<double> rect(64, 1.0);
  EXPECT_NEAR(psd::median_dof(rect, 64, 1), 2.0, 1e-15);
  EXPECT_NEAR(psd::median_dof(rect, 64, 2), 4.0, 1e-15);
  const double ln2 = std::log(2.0);
  EXPECT_NEAR(psd::median_dof(rect, 64, 2001) / (2 * 2001 * ln2 * ln2), 1.0, 2e-3);
  // Segments that overlap share less of their median than of their mean: a
  // smaller share of the degrees of freedom lost.
  const std::vector<double> hann = psd::window_values(psd::Window::kHann, 64);
  EXPECT_GT(psd::median_dof(hann, 16, 50) / psd::median_dof(rect, 64, 50),
            psd::equivalent_dof(hann, 16, 50) / 100.0);
}

}  // namespace
