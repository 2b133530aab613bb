#include "thinning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace plot {
namespace {

TEST(PlotThinning, KeepsEachColumnsMinimumAndMaximum) {
  // 131072 points over 852 columns, denser to the right as on a log axis.
  constexpr int kColumns = 852;
  const std::size_t n = 131072;
  std::mt19937 gen(7);
  std::normal_distribution<double> noise;
  std::vector<double> x(n), y(n);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = std::log10(static_cast<double>(i + 1)) / std::log10(static_cast<double>(n)) * kColumns;
    y[i] = -3.0 * x[i] / kColumns + 0.3 * noise(gen);
  }
  const std::vector<std::size_t> keep = thin_columns(x, y, kColumns);

  EXPECT_TRUE(std::is_sorted(keep.begin(), keep.end()));
  EXPECT_EQ(std::adjacent_find(keep.begin(), keep.end()), keep.end());
  EXPECT_LE(keep.size(), 2u * kColumns);
  EXPECT_EQ(keep.front(), 0u);  // the first column holds the first point alone

  // Every column's extremes, found the slow way, are among the kept points,
  // and nothing outside them is.
  std::vector<double> lo(kColumns, HUGE_VAL), hi(kColumns, -HUGE_VAL);
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = std::min<std::size_t>(static_cast<std::size_t>(x[i]), kColumns - 1);
    lo[c] = std::min(lo[c], y[i]);
    hi[c] = std::max(hi[c], y[i]);
  }
  std::vector<double> klo(kColumns, HUGE_VAL), khi(kColumns, -HUGE_VAL);
  for (const std::size_t i : keep) {
    const auto c = std::min<std::size_t>(static_cast<std::size_t>(x[i]), kColumns - 1);
    klo[c] = std::min(klo[c], y[i]);
    khi[c] = std::max(khi[c], y[i]);
  }
  EXPECT_EQ(klo, lo);
  EXPECT_EQ(khi, hi);
}

TEST(PlotThinning, OrderAndSparseColumns) {
  struct Case {
    std::vector<double> x;
    std::vector<double> y;
    std::vector<std::size_t> keep;
  };
  const Case cases[] = {
      // One point a column: all kept.
      {{0.5, 1.5, 2.5}, {3, 1, 2}, {0, 1, 2}},
      // Maximum before minimum stays in that order; the middle point goes.
      {{0.1, 0.2, 0.3, 1.5}, {5, 2, 1, 4}, {0, 2, 3}},
      // A flat column keeps one point.
      {{0.1, 0.2, 0.3}, {1, 1, 1}, {0}},
      // Points on and beyond the last column edge count to the last column;
      // points left of the axis to the first.
      {{-0.5, 0.5, 2.0, 2.5, 3.0}, {1, 2, 5, 6, 7}, {0, 1, 2, 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(thin_columns(c.x, c.y, 3), c.keep);
}

}  // namespace
}  // namespace plot
