// The band's mean square: edge lines weighted by the part of their interval
// inside the band, against hand-worked sums and the exact integral.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "band.h"

namespace {

TEST(Band, LineWidthInsideTheBand) {
  struct Case {
    double f, df, f1, f2, width;
    double nyquist = HUGE_VAL;
  };
  const Case cases[] = {
      {50, 10, 20, 2000, 10},    // well inside
      {20, 10, 20, 2000, 5},     // on the lower edge: the upper half
      {2000, 10, 20, 2000, 5},   // on the upper edge: the lower half
      {17, 10, 20, 2000, 2},     // [12, 22] reaches 2 Hz in
      {14, 10, 20, 2000, 0},     // [9, 19] stops short
      {500, 10, 498, 501, 3},    // a band narrower than a line
      // The 0 Hz and the Nyquist lines hold both sides' power: the half
      // interval beyond each end is folded back onto the half inside.
      {0, 10, 0, 100, 10},
      {0, 10, 2, 100, 6},        // [0, 5] and its mirror image, from 2 Hz
      {500, 10, 0, 500, 10, 500},
      {500, 10, 498, 500, 4, 500},
      {495, 10, 0, 500, 10, 500},  // reaching the Nyquist frequency, not beyond
      {10, 10, 0, 500, 10},      // no fold for a line that stays above 0
      {20, 990, 20, 2000, 495},  // nor for a first line above 0 Hz whose interval crosses it
  };
  for (const Case& c : cases) {
    EXPECT_EQ(band::line_width_in(c.f, c.df, c.f1, c.f2, c.nyquist), c.width)
        << c.f << " in " << c.f1 << ".." << c.f2;
  }
}

TEST(Band, MeanSquareByHand) {
  // Lines 0, 10, 20, 30 Hz of 1, 2, 3, 4: the band 5..22 takes 10 Hz's
  // interval whole (2 x 10) and 7 Hz of 20 Hz's (3 x 7); 0 Hz's stops at 5.
  const std::vector<double> psd = {1, 2, 3, 4};
  EXPECT_EQ(band::mean_square(psd, 0, 10, 5, 22), 2 * 10 + 3 * 7);
  // 12..18 lies inside the 10 Hz line's interval and 20 Hz's: 3 Hz of each.
  EXPECT_EQ(band::mean_square(psd, 0, 10, 12, 18), 2 * 3 + 3 * 3);
  // The whole spectrum and beyond: every line its full width, 0 Hz's too.
  EXPECT_EQ(band::mean_square(psd, 0, 10, 0, 1000), 1 * 10 + 2 * 10 + 3 * 10 + 4 * 10);
  // Up to a Nyquist line at 30 Hz: its folded half counts twice.
  EXPECT_EQ(band::mean_square(psd, 0, 10, 0, 30, 30), 1 * 10 + 2 * 10 + 3 * 10 + 4 * 10);
  EXPECT_EQ(band::mean_square(psd, 0, 10, 28, 30, 30), 4 * 4);
  // A line that is not finite is left out.
  const std::vector<double> gap = {1, std::nan(""), 3, HUGE_VAL};
  EXPECT_EQ(band::mean_square(gap, 0, 10, 0, 1000), 1 * 10 + 3 * 10);
}

TEST(Band, ExactIntegralOfAFallingProfile) {
  // -6 dB/octave from 1 at 20 Hz to 1e-4 at 2000 Hz: PSD = 400/f^2, whose
  // integral over the band is 400 (1/20 - 1/2000) = 19.8. The lines' sum is
  // the midpoint rule, so its error falls with df squared; the expected sum
  // is recomputed here in long double from the same rule.
  struct Case {
    double df;
    double db;  // largest distance from the exact integral allowed
  };
  const Case cases[] = {{20, 0.6}, {10, 0.18}, {1, 0.002}, {0.1, 2e-5}};
  for (const Case& c : cases) {
    std::vector<double> psd;
    long double expected = 0;
    for (std::size_t k = 0;; ++k) {
      const auto df = static_cast<long double>(c.df);
      const long double f = static_cast<long double>(k) * df;
      if (f > 2500) break;
      const double p = k == 0 ? 0.0 : static_cast<double>(400.0L / (f * f));
      psd.push_back(p);
      const long double lo = std::max(f - df / 2.0L, 20.0L);
      const long double hi = std::min(f + df / 2.0L, 2000.0L);
      if (hi > lo) expected += static_cast<long double>(p) * (hi - lo);
    }
    const double ms = band::mean_square(psd, 0, c.df, 20, 2000);
    EXPECT_NEAR(ms, static_cast<double>(expected), 1e-13 * ms) << "df " << c.df;
    EXPECT_LT(std::fabs(10 * std::log10(ms / 19.8)), c.db) << "df " << c.df;
  }
}

}  // namespace
