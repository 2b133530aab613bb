// The exact sum: rounded once to the nearest double whatever the order of
// its values, the ties settled by what lies below them, and its text read
// back to the same sum.
#include "exact_sum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Exact integer sums of the random values below.
__extension__ typedef __int128 Wide;

double sum_of(const std::vector<double>& values) {
  psd::ExactSum s;
  for (const double v : values) s.add(v);
  return s.rounded();
}

// Values whose exact sum is known by hand: a cancellation, and the ties
// between two doubles (2^53 + 1 lies halfway between 2^53 and 2^53 + 2).
TEST(ExactSum, RoundsOnceToNearest) {
  const double big = std::ldexp(1.0, 53);
  const double tiny = std::ldexp(1.0, -60);
  struct Case {
    std::vector<double> values;
    double sum;
  };
  const Case cases[] = {
      {{}, 0.0},
      {{1e100, 1.0, -1e100}, 1.0},
      {{big, 1.0}, big},                     // a tie: to even
      {{big, 1.0, tiny}, big + 2.0},         // just above the tie
      {{big, 1.0, -tiny}, big},              // just below it
      {{tiny, 1.0, big}, big + 2.0},         // the same in another order
      {{big + 2.0, 1.0}, big + 4.0},         // a tie to the even one above
      {{0.1, 0.2, 0.3, -0.6}, std::ldexp(1.0, -55)},  // the decimals' binary errors
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sum_of(c.values), c.sum) << c.values.size() << " values, first " << (c.values.empty() ? 0 : c.values[0]);
  }
  EXPECT_TRUE(std::isinf(sum_of({1e308, 1e308})));
}

// Random values of every size (each a 53-bit integer times a power of two,
// so that their exact sum is an integer in 128 bits): in any order, and in
// parts added whole or through their text, the sum is the integer's own
// rounding.
TEST(ExactSum, AnyOrderAnySplitGivesTheExactRounding) {
  std::mt19937_64 rng(2026);
  for (int trial = 0; trial < 50; ++trial) {
    std::vector<double> v;
    Wide exact = 0;
    for (int i = 0; i < 400; ++i) {
      const auto mantissa = static_cast<std::int64_t>(rng() >> 11) - (std::int64_t{1} << 52);
      const int shift = static_cast<int>(rng() % 60);
      exact += static_cast<Wide>(mantissa) << shift;
      v.push_back(std::ldexp(static_cast<double>(mantissa), shift - 30));
    }
    const double want = std::ldexp(static_cast<double>(exact), -30);
    EXPECT_EQ(sum_of(v), want) << trial;
    std::shuffle(v.begin(), v.end(), rng);
    EXPECT_EQ(sum_of(v), want) << trial;
    psd::ExactSum whole, part, through_text;
    for (std::size_t i = 0; i < v.size(); ++i) {
      (i % 3 == 0 ? part : whole).add(v[i]);
    }
    ASSERT_TRUE(through_text.add_text(part.text()));
    whole.add(through_text);
    EXPECT_EQ(whole.rounded(), want) << trial;
    // The text is the total's alone, not the way it was summed.
    psd::ExactSum in_order;
    for (const double x : v) in_order.add(x);
    EXPECT_EQ(whole.text(), in_order.text()) << trial;
  }
  psd::ExactSum s;
  EXPECT_FALSE(s.add_text("0x1p+3 1.5"));
  EXPECT_FALSE(s.add_text("0x1p+3  0x1p+2"));
  EXPECT_TRUE(s.add_text("0"));
  EXPECT_EQ(s.rounded(), 0.0);
}

}  // namespace
