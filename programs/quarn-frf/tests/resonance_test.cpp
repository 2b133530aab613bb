// The resonances of sampled magnitudes: the closed form of a single
// degree of freedom, and small curves worked by hand.
#include "resonance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// |H| of a single degree of freedom (displacement over static displacement)
// at lines k * df.
std::vector<double> sdof(double fn, double q, double df, std::size_t lines) {
  std::vector<double> m(lines);
  const double zeta = 1 / (2 * q);
  for (std::size_t k = 0; k < lines; ++k) {
    const double r = static_cast<double>(k) * df / fn;
    m[k] = 1 / std::sqrt((1 - r * r) * (1 - r * r) + (2 * zeta * r) * (2 * zeta * r));
  }
  return m;
}

// Lines fine enough for the peak (df at most fn / (10 Q)) give the peak
// within a line and Q within 3 % of the curve's own half-power Q: the peak
// at r^2 = 1 - 2 z^2, the half-power points at r^2 = 1 - 2 z^2 -+ 2 z
// sqrt(1 - z^2) (z the damping ratio, r the frequency over fn).
TEST(Resonances, ASingleDegreeOfFreedom) {
  struct Case {
    double fn, q, df;
  };
  const Case cases[] = {{100, 10, 1}, {100, 10, 0.37}, {733, 50, 1.2}, {20, 5, 0.4}, {1000, 3, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE("fn " + std::to_string(c.fn) + " Q " + std::to_string(c.q) + " df " +
                 std::to_string(c.df));
    const std::size_t lines = static_cast<std::size_t>(4 * c.fn / c.df);
    const std::vector<double> m = sdof(c.fn, c.q, c.df, lines);
    const std::vector<double> coh(lines, 1.0);
    const auto r = frf::resonances(m, coh, c.df, 0.8, 2.0);
    ASSERT_EQ(r.size(), 1u);
    const double z = 1 / (2 * c.q);
    const double top = 1 - 2 * z * z;
    const double half = 2 * z * std::sqrt(1 - z * z);
    const double q = std::sqrt(top) / (std::sqrt(top + half) - std::sqrt(top - half));
    EXPECT_LE(std::fabs(r[0].frequency - c.fn * std::sqrt(top)), c.df);
    EXPECT_NEAR(r[0].q / q, 1, 0.03);
  }
}

// A triangle: the half-power points interpolated between the lines, at
// 3 -+ (2 - sqrt 2), so Q = 3 / (4 - 2 sqrt 2).
TEST(Resonances, HalfPowerPointsAreInterpolated) {
  const std::vector<double> m = {0, 1, 2, 4, 2, 1, 0};
  const auto r = frf::resonances(m, std::vector<double>(m.size(), 1.0), 1.0, 0.8, 2.0);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].line, 3u);
  EXPECT_DOUBLE_EQ(r[0].f_low, 3 - (2 - std::sqrt(2.0)));
  EXPECT_DOUBLE_EQ(r[0].f_high, 3 + (2 - std::sqrt(2.0)));
  EXPECT_DOUBLE_EQ(r[0].q, 3 / (4 - 2 * std::sqrt(2.0)));
}

// Which peaks count: prominence against the higher base, the coherence
// floor, and never an end line.
TEST(Resonances, WhichPeaksCount) {
  struct Case {
    const char* what;
    std::vector<double> m;
    std::vector<double> coherence;  // empty: 1 everywhere
    double prominence;
    std::vector<std::size_t> lines;
  };
  const Case cases[] = {
      // A bump of 4 on the flank of a peak of 16: its bases 1 and 2 (the
      // higher, towards the big peak): a ratio of 2.
      {"a bump on a flank", {1, 4, 2, 3, 16, 2, 1}, {}, 2.0, {1, 4}},
      {"the same bump asked for more", {1, 4, 2, 3, 16, 2, 1}, {}, 2.5, {4}},
      {"a peak below the coherence floor", {1, 4, 2, 3, 16, 2, 1}, {1, 1, 1, 1, 0.5, 1, 1}, 2.0, {1}},
      {"rising to the end", {1, 2, 4, 8, 16}, {}, 1.5, {}},
      {"falling from the start", {16, 8, 4, 2, 1}, {}, 1.5, {}},
      {"a base at zero", {0, 3, 0}, {}, 100.0, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<double> coh = c.coherence.empty() ? std::vector<double>(c.m.size(), 1.0) : c.coherence;
    std::vector<std::size_t> got;
    for (const frf::Resonance& r : frf::resonances(c.m, coh, 1.0, 0.8, c.prominence)) got.push_back(r.line);
    EXPECT_EQ(got, c.lines);
  }
}

}  // namespace
