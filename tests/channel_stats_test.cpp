// The statistics of a channel against a two-pass computation in long double,
// and the clipping runs.

#include "channel_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

struct Reference {
  long double mean, rms, sd, skew, kurt;
};

// Two passes in long double: the mean, then the central moments about it.
Reference reference(const std::vector<double>& x) {
  long double sum = 0, sum_sq = 0;
  for (const double v : x) {
    const auto lv = static_cast<long double>(v);
    sum += lv, sum_sq += lv * lv;
  }
  const long double n = static_cast<long double>(x.size());
  const long double mean = sum / n;
  long double m2 = 0, m3 = 0, m4 = 0;
  for (const double v : x) {
    const long double d = static_cast<long double>(v) - mean;
    m2 += d * d;
    m3 += d * d * d;
    m4 += d * d * d * d;
  }
  m2 /= n, m3 /= n, m4 /= n;
  return {mean, std::sqrt(sum_sq / n), std::sqrt(m2), m3 / std::pow(m2, 1.5L), m4 / (m2 * m2)};
}

void expect_close(double got, long double want, double rel, const char* what) {
  EXPECT_LE(std::fabs(static_cast<long double>(got) - want), static_cast<long double>(rel) * std::fabs(want))
      << what;
}

TEST(ChannelStats, MomentsAgreeWithLongDouble) {
  struct Case {
    const char* what;
    double offset;
    double scale;
    bool skewed;  // exponential rather than normal deviates
    double moments;  // the relative tolerance of the third and fourth moments
  };
  // An offset of 10^6 times the noise: the deviations are taken about the
  // first sample, and the moments agree to a few parts in 10^12, as close as
  // the long-double reference's own sum of 2 10^8 holds its mean.
  const Case cases[] = {
      {"normal noise", 0, 1, false, 1e-12},
      {"an offset of 10^6 times the noise", 1000, 1e-3, false, 1e-11},
      {"skewed", -5, 2, true, 1e-12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::mt19937_64 gen(7);
    std::normal_distribution<double> normal;
    std::exponential_distribution<double> expo;
    std::vector<double> x(200000);
    for (double& v : x) v = c.offset + c.scale * (c.skewed ? expo(gen) : normal(gen));
    record::ChannelStats s;
    for (const double v : x) s.add(v);
    const Reference r = reference(x);
    EXPECT_EQ(s.count(), x.size());
    expect_close(s.mean(), r.mean, 1e-13, "mean");
    expect_close(s.rms(), r.rms, 1e-13, "rms");
    expect_close(s.std_dev(), r.sd, c.moments, "standard deviation");
    // Skewness is near zero for symmetric noise: measured against the scale
    // of its own estimate's spread, 1/sqrt(n).
    EXPECT_LE(std::fabs(s.skewness() - static_cast<double>(r.skew)),
              c.moments * std::max(1.0, std::fabs(static_cast<double>(r.skew))))
        << "skewness";
    expect_close(s.kurtosis(), r.kurt, c.moments, "kurtosis");
  }
}

TEST(ChannelStats, ClosedForms) {
  // A square wave of amplitude 2 about 1: peak 3, rms sqrt(5), skewness 0,
  // kurtosis 1; a sine sampled at 8 points a period: crest factor sqrt(2),
  // kurtosis 1.5.
  record::ChannelStats square;
  for (int i = 0; i < 1000; ++i) square.add(i % 2 == 0 ? 3.0 : -1.0);
  EXPECT_DOUBLE_EQ(square.peak(), 3.0);
  EXPECT_NEAR(square.rms(), std::sqrt(5.0), 1e-15);
  EXPECT_NEAR(square.skewness(), 0.0, 1e-15);
  EXPECT_NEAR(square.kurtosis(), 1.0, 1e-14);
  record::ChannelStats sine;
  for (int i = 0; i < 8000; ++i) sine.add(std::sin(2 * 3.14159265358979323846 * i / 8));
  EXPECT_NEAR(sine.crest_factor(), std::sqrt(2.0), 1e-14);
  EXPECT_NEAR(sine.kurtosis(), 1.5, 1e-13);
  // Nothing to divide by: not finite, never a made-up number.
  record::ChannelStats zeros;
  for (int i = 0; i < 10; ++i) zeros.add(0);
  EXPECT_FALSE(std::isfinite(zeros.crest_factor()));
  EXPECT_FALSE(std::isfinite(zeros.kurtosis()));
  EXPECT_FALSE(zeros.clipped());
}

TEST(ChannelStats, ClippingIsARunAtTheExtreme) {
  struct Case {
    const char* what;
    std::vector<double> x;
    std::uint64_t run;
    bool clipped;
    double at;
  };
  const Case cases[] = {
      {"a clean sine's peaks", {0, 0.7, 1, 0.7, 0, -0.7, -1, -0.7, 0}, 1, false, 1},
      {"flat at the top", {0, 1, 2, 2, 2, 1, 0, -1}, 3, true, 2},
      {"flat at the bottom, in two places", {0, -2, -2, 0, -2, -2, -2, -2, 1}, 4, true, -2},
      {"a later, higher peak forgets the run", {1, 1, 1, 1, 0, 5, 0}, 1, false, 5},
      {"constant", {4, 4, 4, 4}, 4, false, 4},
      {"a rest at 0 between pulses of one sign", {0, 0, 0, 0, 3, 5, 3, 0, 0, 0}, 1, false, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    record::ChannelStats s;
    for (const double v : c.x) s.add(v);
    EXPECT_EQ(s.longest_run_at_extreme(), c.run);
    EXPECT_EQ(s.clipped(), c.clipped);
    EXPECT_EQ(s.clip_value(), c.at);
  }
}

}  // namespace

namespace {

// The summary's words: a figure that a record does not have is said to be
// undefined, never printed as "nan".
TEST(ChannelStats, TextSaysWhatIsUndefined) {
  struct Case {
    std::vector<double> x;
    std::string text;
  };
  const Case cases[] = {
      {{1, -1, 1, -1}, "peak 1 g, crest factor 1, skewness 0, kurtosis 1"},
      {{2.5, 2.5, 2.5}, "peak 2.5 g, crest factor 1, skewness undefined, kurtosis undefined"},
      {{0, 0, 0}, "peak 0 g, crest factor undefined, skewness undefined, kurtosis undefined"},
  };
  for (const Case& c : cases) {
    record::ChannelStats s;
    for (const double v : c.x) s.add(v);
    EXPECT_EQ(record::stats_text(s, "g"), c.text);
  }
}

}  // namespace
