#include "timecheck.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Feeds the times with lines 1, 2, 3, ...
TimeCheck check_of(const std::vector<double>& times) {
  TimeCheck c;
  std::uint64_t line = 0;
  for (double t : times) c.add(t, ++line);
  return c;
}

double mean_step(const std::vector<double>& t) {
  return (t.back() - t.front()) / static_cast<double>(t.size() - 1);
}

// Times as a reader converts them from text written with `decimals` decimals.
std::vector<double> written(double step, int n, int decimals) {
  std::vector<double> t;
  char text[64];
  for (int k = 0; k < n; ++k) {
    std::snprintf(text, sizeof text, "%.*f", decimals, k * step);
    t.push_back(std::strtod(text, nullptr));
  }
  return t;
}

TEST(TimeCheck, TextRoundingOfEvenTimesIsNotAFault) {
  const struct {
    double step;
    int decimals;
  } rows[] = {
      {1.0 / 48000, 6},  // steps of 0.000020 and 0.000021
      {1.0 / 44100, 6},
      {1.0 / 48000, 5},  // steps of 0.00002 and 0.00003 around 0.0000208
      {0.001, 3},        // 0.001, 0.002, ... each the nearest double
      {0.1, 1},
      {5e-5, 5},
  };
  for (const auto& row : rows) {
    const std::vector<double> t = written(row.step, 5000, row.decimals);
    const TimeCheck c = check_of(t);
    EXPECT_FALSE(c.first_backward()) << row.step << " with " << row.decimals;
    EXPECT_FALSE(c.uneven_step(mean_step(t))) << row.step << " with " << row.decimals;
    EXPECT_FALSE(c.deviation(mean_step(t), 0.01)) << row.step << " with " << row.decimals;
  }
}

TEST(TimeCheck, FirstTimeNotGreaterThanTheOneBefore) {
  const struct {
    std::vector<double> times;
    std::uint64_t line;
    double before, time;
  } rows[] = {
      {{0, 1, 2, 2, 3, 1}, 4, 2, 2},  // equal, then a later fall: the first counts
      {{3, 2, 1, 0}, 2, 3, 2},        // reversed
      {{0, 1, 2, 0, 1, 2}, 4, 2, 0},  // two records glued together
  };
  for (const auto& row : rows) {
    const auto b = check_of(row.times).first_backward();
    ASSERT_TRUE(b) << row.line;
    EXPECT_EQ(b->where, row.line);
    EXPECT_EQ(b->before, row.before);
    EXPECT_EQ(b->time, row.time);
  }
  EXPECT_FALSE(check_of({0, 1, 2, 3}).first_backward());
  EXPECT_FALSE(check_of({7}).first_backward());
}

TEST(TimeCheck, LargestDeviationBeyondHalfTheMeanStep) {
  const struct {
    std::vector<double> times;
    bool uneven;
    std::uint64_t line;
    double size;
  } rows[] = {
      // a gap of 0.5 s in a 0.001 s record
      {{0, 0.001, 0.002, 0.502, 0.503, 0.504}, true, 4, 0.5},
      // a step too short is told when it is the farther one
      {{0, 1, 2, 2.05, 3, 4, 5, 6}, true, 4, 2.05 - 2},
      // two faults: the larger deviation wins
      {{0, 1, 3.5, 4.5, 5.5, 5.6, 6.6}, true, 3, 2.5},
      // 1.4 and 0.6 against a mean step of 1: within half of it
      {{0, 1.4, 2, 3.4, 4}, false, 0, 0},
  };
  for (const auto& row : rows) {
    const auto s = check_of(row.times).uneven_step(mean_step(row.times));
    ASSERT_EQ(s.has_value(), row.uneven) << row.line;
    if (!s) continue;
    EXPECT_EQ(s->where, row.line);
    EXPECT_EQ(s->size, row.size);
  }
}

// Steps beyond 1 % of the mean step: a gap, a change of rate, a step a little
// off, each told with its two times; rounding and a step within 1 % are not.
TEST(TimeCheck, DeviationBeyondTheTolerance) {
  auto times = [](double step, int n, int decimals, int gap_at, int missing, double step2 = 0) {
    std::vector<double> t;
    char text[64];
    double at = 0;
    for (int k = 0; k < n; ++k) {
      if (k == gap_at) at += missing * step;
      std::snprintf(text, sizeof text, "%.*f", decimals, at);
      t.push_back(std::strtod(text, nullptr));
      at += k >= n / 2 && step2 > 0 ? step2 : step;
    }
    return t;
  };
  const struct {
    const char* name;
    std::vector<double> times;
    std::uint64_t line;  // 0: no deviation
    double before, time;
    std::uint64_t steps;  // from before to time
  } rows[] = {
      {"one sample missing in 1000, times to the ms", times(0.001, 1000, 3, 600, 1), 601, 0.599,
       0.601, 1},
      {"25 missing in 1000", times(0.001, 1000, 3, 600, 25), 601, 0.599, 0.625, 1},
      {"one missing in 200 at 48 kHz, times to the us", times(1.0 / 48000, 200, 6, 100, 1), 101,
       0.002063, 0.002104, 1},
      // Steps of 1 and 2 ms around a mean of 1.495 ms might be rounding; the
      // stretch from place 64 to the last, 35 steps of 2 ms, is not.
      {"the rate halves half-way, times to the ms", times(0.001, 100, 3, -1, 0, 0.002), 100, 0.078,
       0.148, 35},
      {"a time 2 % early", {0, 1, 2, 3, 3.98, 5, 6, 7, 8, 9, 10}, 6, 3.98, 5, 1},
      {"a time 0.5 % late", {0, 1, 2, 3, 4.005, 5, 6, 7, 8, 9, 10}, 0, 0, 0, 0},
      {"one missing in 20, times to the ms: as rounding would give", times(0.001, 20, 3, 10, 1), 0,
       0, 0, 0},
  };
  for (const auto& row : rows) {
    const auto s = check_of(row.times).deviation(mean_step(row.times), 0.01);
    ASSERT_EQ(s.has_value(), row.line != 0) << row.name;
    if (!s) continue;
    EXPECT_EQ(s->where, row.line) << row.name;
    EXPECT_EQ(s->before, row.before) << row.name;
    EXPECT_EQ(s->time, row.time) << row.name;
    EXPECT_EQ(s->steps, row.steps) << row.name;
    EXPECT_EQ(s->size, (row.time - row.before) / static_cast<double>(row.steps)) << row.name;
  }
}

TEST(TimeCheck, ThreeColumnsReadAsPairsAreCaught) {
  // time value counter, one line each: the pairs take time, value / counter,
  // time / value, counter / ... so the "times" are 0, 1, 0.001 (a fall).
  const std::vector<double> numbers = {0, 0.5, 1, 0.001, 0.7, 2, 0.002, 0.1, 3};
  std::vector<double> times;
  for (std::size_t k = 0; k + 1 < numbers.size(); k += 2) times.push_back(numbers[k]);
  const auto b = check_of(times).first_backward();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->where, 3u);
}

TEST(TimeCheck, TheMarkIsGivenBackAsItIs) {
  TimeCheck c;
  c.add(0.0, 1000);
  c.add(1.0, 2000);
  c.add(0.5, 3000);
  EXPECT_EQ(c.count(), 3u);
  EXPECT_EQ(c.first_backward()->where, 3000u);
  EXPECT_EQ(c.uneven_step(0.25)->where, 2000u);
}

// The rate of decimal times is the quotient of their decimal text, exact
// where that is a double: the rows below were worked out by hand.
TEST(TimeCheck, DecimalRate) {
  struct Case {
    double first, last;
    std::uint64_t steps;
    int exp10;
    double rate;  // 0: no decimal rate
  };
  const Case cases[] = {
      {0.0, 1.023, 1023, 0, 1000.0},      // the doubles give 999.9999999999999
      {0.5, 1.523, 1023, 0, 1000.0},
      {0.0, 1023.0, 1023, -3, 1000.0},    // milliseconds
      {0.0, 1023000.0, 1023, -6, 1000.0}, // microseconds
      {-0.25, 0.05, 3, 0, 10.0},
      {0.0, 0.1, 3, 0, 30.0},
      {0.0, 1.0, 3, 0, 3.0},
      {0.0, 4.095e-5, 4095, 0, 1.0e8},
      {12.0, 12.0, 3, 0, 0.0},            // no time passed
      {1.0, 0.5, 3, 0, 0.0},              // backwards
      {0.1, 0x1.0000000000001p0, 1, 0, 0.0},  // 17 digits: beyond an exact quotient
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " to " + std::to_string(c.last));
    EXPECT_EQ(decimal_rate(c.first, c.last, c.steps, c.exp10), c.rate);
  }
}

}  // namespace

