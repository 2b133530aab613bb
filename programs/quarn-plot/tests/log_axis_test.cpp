#include "log_axis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace plot {
namespace {

// Values as the result files give them: read from their decimal text.
double v(const char* text) { return std::strtod(text, nullptr); }

TEST(PlotAxis, DecadeRangeFromData) {
  struct Case {
    const char* vmin;
    const char* vmax;
    int lo;
    int hi;
  };
  const Case cases[] = {
      {"3",             "700",           0,    3},
      {"1",             "1000",          0,    3},     // ends on decades stay put
      {"1.000000e-006", "5.000000e-001", -6,   0},     // 1e-6 is not a binary number
      {"9.999999e-007", "1.000001e-003", -7,   -2},    // just across a decade either end
      {"2.5",           "2.5",           0,    1},     // one value inside a decade
      {"10",            "10",            0,    2},     // one value on a decade: room each side
      {"1.234e-300",    "1e300",         -300, 300},
      {"4.940656e-324", "1e-320",        -322, -320},  // clamped to decades a double holds
      {"1e-300",        "1.797693e+308", -300, 308},
  };
  for (const Case& c : cases) {
    const DecadeRange r = decade_range(v(c.vmin), v(c.vmax));
    EXPECT_EQ(r.lo, c.lo) << c.vmin << " .. " << c.vmax;
    EXPECT_EQ(r.hi, c.hi) << c.vmin << " .. " << c.vmax;
  }
}

TEST(PlotAxis, DecadeFloorAndCeilAtEveryPowerOfTen) {
  // log10 of the double nearest 10^k is not always k; the decade must be.
  for (int k = -307; k <= 307; ++k) {
    const double p = decade_value(k);
    EXPECT_EQ(decade_floor(p), k) << k;
    EXPECT_EQ(decade_ceil(p), k) << k;
    EXPECT_EQ(decade_floor(std::nextafter(p, 0.0)), k - 1) << k;
    EXPECT_EQ(decade_ceil(std::nextafter(p, HUGE_VAL)), k + 1) << k;
  }
}

TEST(PlotAxis, TickLabels) {
  struct Case {
    int d;
    int k;
    const char* label;
  };
  const Case cases[] = {
      {1, 0, "1"},     {1, 1, "10"},      {1, 2, "100"},    {1, 4, "10000"}, {1, 5, "1e5"},
      {1, -1, "0.1"},  {1, -3, "0.001"},  {1, -4, "1e-4"},  {1, -6, "1e-6"}, {1, -300, "1e-300"},
      {2, 1, "20"},    {5, -2, "0.05"},   {3, -7, "3e-7"},  {9, 6, "9e6"},
  };
  for (const Case& c : cases) EXPECT_EQ(tick_label(c.d, c.k), c.label) << c.d << "e" << c.k;
}

std::vector<std::string> labels(const std::vector<Tick>& ticks) {
  std::vector<std::string> out;
  for (const Tick& t : ticks) {
    if (!t.label.empty()) out.push_back(t.label);
  }
  return out;
}

TEST(PlotAxis, FrequencyAxisLabelsEveryDecadeInsideTheRange) {
  // 0.4883 Hz to 500 Hz over 852 pixels: about 280 pixels a decade.
  const std::vector<Tick> ticks = log_ticks(0.48828125, 499.51171875, 852, 56);
  EXPECT_EQ(labels(ticks), (std::vector<std::string>{"1", "10", "100"}));
  // The multiples 2..9 between them, unlabelled, in increasing order.
  int minors = 0;
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    if (!ticks[i].major) ++minors;
    if (i > 0) {
      EXPECT_LT(ticks[i - 1].at, ticks[i].at);
    }
  }
  EXPECT_EQ(minors, 5 + 8 + 8 + 3);  // 0.5 .. 0.9, 2 .. 9, 20 .. 90, 200 .. 400
}

TEST(PlotAxis, CrowdedDecadesAreLabelledInSteps) {
  struct Case {
    int lo;
    int hi;
    double length;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      // 8 decades in 230 pixels, labels 16 apart: every decade.
      {-9, -1, 230, {"1e-9", "1e-8", "1e-7", "1e-6", "1e-5", "1e-4", "0.001", "0.01", "0.1"}},
      // 25 decades: every second one fits (9.2 pixels a decade).
      {-24, 1, 230, {"1e-24", "1e-22", "1e-20", "1e-18", "1e-16", "1e-14", "1e-12", "1e-10",
                     "1e-8", "1e-6", "1e-4", "0.01", "1"}},
      // 30 decades: every fifth (7.7 pixels a decade, 15.3 for two).
      {-30, 0, 230, {"1e-30", "1e-25", "1e-20", "1e-15", "1e-10", "1e-5", "1"}},
      // 100 decades: every tenth.
      {-90, 10, 230, {"1e-90", "1e-80", "1e-70", "1e-60", "1e-50", "1e-40", "1e-30", "1e-20",
                      "1e-10", "1", "1e10"}},
  };
  for (const Case& c : cases) {
    const std::vector<Tick> ticks = log_ticks(decade_value(c.lo), decade_value(c.hi), c.length, 16);
    EXPECT_EQ(labels(ticks), c.expected) << c.lo << " .. " << c.hi;
    for (const Tick& t : ticks) EXPECT_TRUE(t.major);  // no room for 2..9
  }
}

TEST(PlotAxis, NarrowRangeLabelsTheMultiples) {
  // 2 Hz to 9 Hz: no decade inside, so the multiples carry the labels.
  EXPECT_EQ(labels(log_ticks(2, 9, 852, 56)),
            (std::vector<std::string>{"2", "3", "4", "5", "6", "7", "8", "9"}));
  // 5 Hz to 50 Hz: one decade inside, the multiples that fit around it.
  const std::vector<std::string> l = labels(log_ticks(5, 50, 852, 56));
  ASSERT_FALSE(l.empty());
  EXPECT_EQ(l.front(), "5");
  EXPECT_NE(std::find(l.begin(), l.end(), "10"), l.end());
  EXPECT_EQ(l.back(), "50");
}

}  // namespace
}  // namespace plot
