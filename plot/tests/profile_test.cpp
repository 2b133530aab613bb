#include "profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "verdict.h"

namespace plot {
namespace {

TEST(PlotProfile, SegmentMeanSquare) {
  // Worked by hand (P = p1·(f/f1)^n integrated), or, for the slope that has no
  // short closed form, by numerical quadrature to 1e-13.
  struct Case {
    const char* what;
    Breakpoint a, b;
    double expected;
  };
  const Case cases[] = {
      {"flat, 0.04 from 20 to 2000 Hz", {20, 0.04}, {2000, 0.04}, 0.04 * 1980},
      {"rising +6 dB/octave, f^2", {10, 0.01}, {20, 0.04}, 0.0001 * (8000.0 - 1000.0) / 3.0},
      {"falling -6 dB/octave, f^-2", {100, 1.0}, {200, 0.25}, 1e4 * (1.0 / 100 - 1.0 / 200)},
      {"-10 log10(2) dB/octave, 1/f", {100, 1.0}, {1000, 0.1}, 230.25850929940458},  // 100 ln 10
      {"next to 1/f", {100, 1.0}, {200, 0.5 * (1 + 1e-12)}, 69.31471805599453},     // 100 ln 2
      {"-3 dB/octave", {100, 1.0}, {200, 0.50118723362727224}, 69.3969782918297},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(segment_mean_square(c.a, c.b), c.expected, 1e-11 * c.expected);
  }
}

TEST(PlotProfile, RmsOverBreakpoints) {
  // +3 dB/octave from 20 to 80 Hz (1.5), flat to 350 Hz (10.8), then falling
  // to 1000 Hz (9.176593761562371 by quadrature).
  const Profile p{{{20, 0.01}, {80, 0.04}, {350, 0.04}, {1000, 0.005}}};
  EXPECT_NEAR(profile_rms(p), 4.6342846008378, 1e-12);
  EXPECT_NEAR(slope_db_per_octave(p.points[0], p.points[1]), 3.0103, 1e-4);
  EXPECT_NEAR(slope_db_per_octave(p.points[1], p.points[2]), 0.0, 0.0);
}

TEST(PlotProfile, Interpolation) {
  const Profile p{{{10, 0.01}, {20, 0.04}, {40, 0.04}, {400, 0.004}}};
  struct Case {
    double f, expected;
  };
  const Case cases[] = {
      {10, 0.01},                // the ends and the breakpoints are their own values
      {20, 0.04},
      {400, 0.004},
      {10 * std::sqrt(2.0), 0.02},  // half an octave up a +6 dB/octave line: +3 dB
      {30, 0.04},
      {40 * std::sqrt(10.0), 0.04 / std::sqrt(10.0)},  // halfway down a decade of 1/f
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.f);
    EXPECT_NEAR(profile_at(p, c.f), c.expected, 1e-14);
  }
}

TEST(PlotProfile, CheckBreakpoints) {
  struct Case {
    std::vector<Breakpoint> points;
    std::size_t bad;  // index of the offending breakpoint; empty message when none
    const char* message;
  };
  const Case cases[] = {
      {{{10, 1}, {20, 2}}, 0, ""},
      {{{10, 1}}, 1, "a profile needs at least two breakpoints"},
      {{{10, 1}, {10, 2}}, 1, "the frequencies must increase from one breakpoint to the next"},
      {{{10, 1}, {5, 2}}, 1, "the frequencies must increase from one breakpoint to the next"},
      {{{0, 1}, {5, 2}}, 0, "the frequency must be a positive number of Hz"},
      {{{10, 1}, {20, 0}}, 1, "the PSD must be positive: a log-log profile has no zero level"},
      {{{10, 1}, {20, std::nan("")}}, 1, "the PSD must be positive: a log-log profile has no zero level"},
  };
  for (const Case& c : cases) {
    std::size_t bad = 99;
    EXPECT_EQ(check_profile(c.points, bad), c.message);
    if (*c.message != '\0') {
      EXPECT_EQ(bad, c.bad) << c.message;
    }
  }
}

TEST(PlotProfile, ParseTolerance) {
  struct Case {
    const char* text;
    bool ok;
    double below, above;
  };
  const Case cases[] = {
      {"3", true, -3, 3},     {"+1.5", true, -1.5, 1.5}, {"0", true, 0, 0},
      {"-3:+6", true, -3, 6}, {"-1.5:2", true, -1.5, 2}, {"0:+3", true, 0, 3},
      {"", false, 0, 0},      {"abc", false, 0, 0},      {"-3", false, 0, 0},
      {"3:6", false, 0, 0},   {"-3:-1", false, 0, 0},    {"-3:", false, 0, 0},
      {":3", false, 0, 0},    {"3dB", false, 0, 0},      {"inf", false, 0, 0},
      {"++3", false, 0, 0},   {"-3:+6:9", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Tolerance t{-99, 99};
    EXPECT_EQ(parse_tolerance(c.text, t).empty(), c.ok);
    if (c.ok) {
      EXPECT_EQ(t.below, c.below);
      EXPECT_EQ(t.above, c.above);
    } else {
      EXPECT_EQ(t.below, -99);  // left alone
    }
  }
}

TEST(PlotVerdict, LinesAgainstTheBand) {
  // A flat profile of 0.01 from 10 to 100 Hz and lines every 10 Hz from 0 to
  // 120 Hz: the lines outside the band count for nothing, however far out.
  const Profile p{{{10, 0.01}, {100, 0.01}}};
  const std::vector<double> level_db = {40, 0, 0.5, -0.5, 2.9, 3.1, -2.9, -3.5, 0, 0, 0, 40, 40};
  Record r;
  r.name = "r";
  for (std::size_t i = 0; i < level_db.size(); ++i) {
    r.freq.push_back(10.0 * static_cast<double>(i));
    r.psd.push_back(0.01 * std::pow(10.0, level_db[i] / 10.0));
  }
  const Verdict v = judge(r, p, {-3, 3});
  EXPECT_EQ(v.lines, 10u);
  EXPECT_EQ(v.within, 8u);
  EXPECT_EQ(v.above, 1u);
  EXPECT_EQ(v.below, 1u);
  EXPECT_NEAR(v.highest_db, 3.1, 1e-12);
  EXPECT_EQ(v.highest_freq, 50);
  EXPECT_NEAR(v.lowest_db, -3.5, 1e-12);
  EXPECT_EQ(v.lowest_freq, 70);
  // The band's rms: the lines from 10 to 100 Hz times df = 10 Hz, against the
  // profile's sqrt(0.01 x 90).
  double ms = 0;
  for (std::size_t i = 1; i <= 10; ++i) ms += 0.01 * std::pow(10.0, level_db[i] / 10.0) * 10.0;
  EXPECT_NEAR(v.rms.value, std::sqrt(ms), 1e-14);
  EXPECT_NEAR(v.profile_rms, std::sqrt(0.9), 1e-14);
  EXPECT_NEAR(v.rms_db, 10.0 * std::log10(ms / 0.9), 1e-12);
  EXPECT_FALSE(v.passes(1.0));
  EXPECT_EQ(verdict_line("r", v, p, {-3, 3}, 1.0),
            "r: FAIL: 80.0% of 10 lines from 10 to 100 Hz within -3/+3 dB (1 above, by up to 0.10 "
            "dB, 1 below, by up to 0.50 dB); lowest -3.50 dB at 70 Hz, highest +3.10 dB at 50 Hz; "
            "rms 1.047 against 0.9487 (+0.86 dB, 1 dB allowed)");

  // Within the tolerance everywhere, or with a wider one: a pass; a zero and
  // a NaN line fail it.
  EXPECT_TRUE(judge(r, p, {-3.5, 3.1}).passes(1.0));
  r.psd[3] = 0.0;
  r.psd[4] = std::nan("");
  const Verdict z = judge(r, p, {-3.5, 3.1});
  EXPECT_EQ(z.below, 1u);
  EXPECT_EQ(z.invalid, 1u);
  EXPECT_EQ(z.lowest_freq, 30);
  EXPECT_FALSE(z.passes(1.0));
}

TEST(PlotVerdict, RmsTolerance) {
  // Every line +0.8 dB: within ±3 dB; the rms too, by 0.8 dB, is within 1 dB
  // but not within 0.5.
  const Profile p{{{10, 0.01}, {100, 0.01}}};
  Record r;
  for (int i = 1; i <= 10; ++i) {
    r.freq.push_back(10.0 * i);
    r.psd.push_back(0.01 * std::pow(10.0, 0.08));
  }
  const Verdict v = judge(r, p, {-3, 3});
  EXPECT_EQ(v.within, 10u);
  // Ten lines of 10 Hz against 90 Hz of profile: the half lines at the ends
  // of the band are the sum's own.
  EXPECT_NEAR(v.rms_db, 0.8 + 10.0 * std::log10(100.0 / 90.0), 1e-12);
  EXPECT_TRUE(v.passes(1.3));
  EXPECT_FALSE(v.passes(1.2));
}

}  // namespace
}  // namespace plot
