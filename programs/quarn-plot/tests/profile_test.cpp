#include "profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "profile_file.h"
#include "testutil.h"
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

// A slope line's level from the point before it: dB of a power for a PSD
// (10 a decade), of an amplitude for an SRS (20 a decade), as long double
// closed forms.
TEST(PlotProfile, SlopesToBreakpoints) {
  const std::vector<ProfileLine> lines = {
      {20, 0.01, false, 1}, {80, 3, true, 2}, {350, 0.04, false, 3}, {2000, -3, true, 4},
      {4000, -6, true, 5}};
  std::vector<Breakpoint> points;
  std::size_t bad = 0;
  ASSERT_EQ(derive_breakpoints(lines, false, points, bad), "");
  ASSERT_EQ(points.size(), 5u);
  const long double l80 = 0.01L * std::pow(10.0L, 3.0L * 2.0L / 10.0L);
  const long double l2000 = 0.04L * std::pow(10.0L, -3.0L * std::log2(2000.0L / 350.0L) / 10.0L);
  const long double l4000 = l2000 * std::pow(10.0L, -6.0L / 10.0L);
  EXPECT_NEAR(points[1].psd, static_cast<double>(l80), 1e-16);
  EXPECT_NEAR(points[3].psd, static_cast<double>(l2000), 1e-16);
  EXPECT_NEAR(points[4].psd, static_cast<double>(l4000), 1e-16);
  EXPECT_EQ(points[2].psd, 0.04);

  ASSERT_EQ(derive_breakpoints({{100, 10, false, 1}, {200, 6, true, 2}}, true, points, bad), "");
  EXPECT_NEAR(points[1].psd, static_cast<double>(10.0L * std::pow(10.0L, 6.0L / 20.0L)), 1e-14);

  EXPECT_EQ(derive_breakpoints({{100, 3, true, 1}, {200, 1, false, 2}}, false, points, bad),
            "a slope needs a breakpoint before it");
  EXPECT_EQ(bad, 0u);
  EXPECT_EQ(derive_breakpoints({{100, 1, false, 1}, {100, 3, true, 2}}, false, points, bad),
            "the frequencies must increase from one breakpoint to the next");
  EXPECT_EQ(bad, 1u);
}

// A profile with slopes reads the same whatever ends its lines, a CR alone
// (old Mac exports) included.
TEST(PlotProfile, SlopesWhateverEndsTheLines) {
  testutil::TempDir dir;
  for (const char* end : {"\n", "\r\n", "\r"}) {
    SCOPED_TRACE(testutil::visible(end));
    const std::string e = end;
    dir.write("p.txt", "# profile" + e + "20 0.01" + e + "80 +3 dB/oct" + e + "350 0.04" + e +
                           "2000 -3 dB/oct" + e);
    std::vector<ProfileLine> lines;
    ASSERT_EQ(read_profile_lines(dir.at("p.txt"), columns::Options{}, lines), "");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[1].slope && lines[3].slope && !lines[0].slope && !lines[2].slope);
    EXPECT_EQ(lines[1].value, 3.0);
    EXPECT_EQ(lines[3].value, -3.0);
    EXPECT_EQ(lines[3].line, 5u);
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

// A flat profile of 0.01 from 10 to 100 Hz, and lines every 10 Hz from 0 to
// 120 Hz at these levels against it, dB.
const Profile kFlat{{{10, 0.01}, {100, 0.01}}};
const std::vector<double> kLevelDb = {40, 0, 0.5, -0.5, 2.9, 3.1, -2.9, -3.5, 0, 0, 0, 40, 40};

Record flat_record(std::size_t lines = kLevelDb.size()) {
  Record r;
  r.name = "r";
  for (std::size_t i = 0; i < lines; ++i) {
    r.freq.push_back(10.0 * static_cast<double>(i));
    r.value.push_back(0.01 * std::pow(10.0, kLevelDb[i] / 10.0));
  }
  return r;
}

Rules rules(double lo, double hi, double below, double above, double allow) {
  Rules r;
  r.band_lo = lo;
  r.band_hi = hi;
  r.tolerance = {below, above};
  r.allow_pct = allow;
  return r;
}

TEST(PlotVerdict, LinesAgainstTheBand) {
  // The lines outside the band count for nothing, however far out.
  const Record r = flat_record();
  const Rules whole = rules(10, 100, -3, 3, 0);
  const Verdict v = judge(r, kFlat, whole);
  EXPECT_EQ(v.lines, 10u);
  EXPECT_EQ(v.within, 8u);
  EXPECT_EQ(v.above, 1u);
  EXPECT_EQ(v.below, 1u);
  EXPECT_NEAR(v.highest_db, 3.1, 1e-12);
  EXPECT_EQ(v.highest_freq, 50);
  EXPECT_NEAR(v.lowest_db, -3.5, 1e-12);
  EXPECT_EQ(v.lowest_freq, 70);
  // The band's rms: each line stands for 10 Hz around it, the lines at 10
  // and 100 Hz for the 5 Hz of it inside the band, against the profile's
  // sqrt(0.01 x 90).
  double ms = 0;
  for (std::size_t i = 1; i <= 10; ++i) {
    ms += 0.01 * std::pow(10.0, kLevelDb[i] / 10.0) * (i == 1 || i == 10 ? 5.0 : 10.0);
  }
  EXPECT_NEAR(v.rms.value, std::sqrt(ms), 1e-14);
  EXPECT_NEAR(v.profile_rms, std::sqrt(0.9), 1e-14);
  EXPECT_NEAR(v.rms_db, 10.0 * std::log10(ms / 0.9), 1e-12);
  EXPECT_NEAR(v.rms_db, 0.442085090733704, 1e-12);  // the same by hand, in Python
  // Two lines of 10 Hz outside: 20 of the band's 90 Hz.
  EXPECT_NEAR(v.outside_pct(), 200.0 / 9.0, 1e-12);
  EXPECT_FALSE(v.pass);
  EXPECT_EQ(verdict_line(r, v, whole),
            "r: FAIL: 80.0% of 10 lines from 10 to 100 Hz within -3/+3 dB (1 above, by up to 0.10 "
            "dB, 1 below, by up to 0.50 dB); lowest -3.50 dB at 70 Hz, highest +3.10 dB at 50 Hz; "
            "rms 0.9982 against 0.9487 (+0.44 dB, 1 dB allowed)");

  // A zero and a NaN line are outside, and count their width.
  Record z = r;
  z.value[3] = 0.0;
  z.value[4] = std::nan("");
  const Verdict zv = judge(z, kFlat, rules(10, 100, -3.5, 3.1, 0));
  EXPECT_EQ(zv.below, 1u);
  EXPECT_EQ(zv.invalid, 1u);
  EXPECT_EQ(zv.lowest_freq, 30);
  EXPECT_NEAR(zv.outside_pct(), 200.0 / 9.0, 1e-12);
  EXPECT_FALSE(zv.pass);
}

// A band edge between two lines: the line whose interval reaches into the
// band counts there by its part inside, in the check of the lines as in the
// band's rms. 10 Hz lines on a flat profile, the 20 Hz line 20 dB above it:
// 2.5 Hz of its 15..25 Hz lie inside 22.5..2997.5 Hz, and fail the record.
TEST(PlotVerdict, AnEdgeLineCountsByItsPartInside) {
  Record r;
  r.name = "r";
  for (int i = 0; i <= 310; ++i) {
    r.freq.push_back(10.0 * i);
    r.value.push_back(i == 2 ? 1.0 : 0.01);
  }
  const Profile flat{{{10, 0.01}, {3100, 0.01}}};
  const Rules band = rules(22.5, 2997.5, -3, 3, 0);
  const Verdict v = judge(r, flat, band);
  EXPECT_EQ(v.lines, 299u);  // 20 to 3000 Hz
  EXPECT_EQ(v.above, 1u);
  EXPECT_EQ(v.highest_freq, 20);
  EXPECT_NEAR(v.outside_width, 2.5, 1e-12);
  EXPECT_FALSE(v.pass);
  // The rms counts the same 2.5 Hz of it.
  EXPECT_NEAR(v.rms.value * v.rms.value, 1.0 * 2.5 + 0.01 * (2975 - 2.5), 1e-11);
  // With 0.1 % of the band allowed, it passes: 2.5 of 2975 Hz.
  EXPECT_TRUE(judge(r, flat, rules(22.5, 2997.5, -3, 3, 0.1)).pass);
  // A band that starts where the line's interval ends leaves it out.
  EXPECT_EQ(judge(r, flat, rules(25, 2995, -3, 3, 0)).lines, 297u);
}

TEST(PlotVerdict, Rules) {
  struct Case {
    const char* what;
    std::size_t lines;  // of the record, from 0 Hz
    Rules rules;
    double edge_db;     // the level of the 100 Hz line
    bool pass;
    const char* reason;
  };
  const Case cases[] = {
      {"two lines outside", 13, rules(10, 100, -3, 3, 0), 0, false,
       "22.2% of the band outside -3/+3 dB (0% allowed)"},
      {"allowed by bandwidth", 13, rules(10, 100, -3, 3, 22.3), 0, true, ""},
      {"just beyond the share", 13, rules(10, 100, -3, 3, 22.2), 0, false,
       "22.2% of the band outside -3/+3 dB (22.2% allowed)"},
      // 50 Hz outside: 10 of 40 Hz; the rms of 20..60 Hz is +1.54 dB.
      {"a band of its own", 13, rules(20, 60, -3, 3, 30), 0, false, "rms +1.54 dB (1 dB allowed)"},
      {"a wider tolerance", 13, rules(10, 100, -3.5, 3.1, 0), 0, true, ""},
      // The edge line stands for 5 of the band's 90 Hz: 5.56%.
      {"an edge line outside", 13, rules(10, 100, -3.5, 3.1, 5.5), 5, false,
       "5.6% of the band outside -3.5/+3.1 dB (5.5% allowed)"},
      {"an edge line allowed", 13, rules(10, 100, -3.5, 3.1, 5.6), 5, true, ""},
      // Lines to 60 Hz: 5 + 5 x 10 Hz of the band, -1.08 dB (by hand, in Python).
      {"half the band", 7, rules(10, 100, -3.5, 3.1, 0), 0, false,
       "covers 0 to 60 Hz of 10 to 100 Hz; rms -1.08 dB (1 dB allowed)"},
      // Lines to 100 Hz reach 105: the band's end is covered.
      {"covered to the last line", 11, rules(10, 100, -3.5, 3.1, 0), 0, true, ""},
      {"no line in the band", 1, rules(10, 100, -3, 3, 0), 0, false,
       "no line in the band 10 to 100 Hz; rms unknown: the lines are not a frequency step apart"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Record r = flat_record(c.lines);
    if (r.value.size() > 10) r.value[10] = 0.01 * std::pow(10.0, c.edge_db / 10.0);
    const Verdict v = judge(r, kFlat, c.rules);
    EXPECT_EQ(v.pass, c.pass);
    EXPECT_EQ(v.reason, c.reason);
  }
}

TEST(PlotVerdict, DecibelsOfPowerAndOfAmplitude) {
  // Every line twice the profile: +3.01 dB of a PSD, a power, within +-4 dB;
  // +6.02 dB of an SRS, an amplitude, beyond them.
  struct Case {
    bool srs;
    double db;
    bool pass;
  };
  const Case cases[] = {{false, 3.0103, true}, {true, 6.0206, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.srs ? "SRS" : "PSD");
    Record r;
    r.srs = c.srs;
    for (int i = 1; i <= 10; ++i) {
      r.freq.push_back(10.0 * i);
      r.value.push_back(0.02);
    }
    Rules rs = rules(10, 100, -4, 4, 0);
    rs.rms = false;
    const Verdict v = judge(r, kFlat, rs);
    EXPECT_NEAR(v.highest_db, c.db, 1e-4);
    EXPECT_NEAR(v.lowest_db, c.db, 1e-4);
    EXPECT_EQ(v.pass, c.pass) << v.reason;
    EXPECT_NEAR(level_db(0.02, 0.01, c.srs), c.db, 1e-4);
    EXPECT_EQ(db_per_decade(c.srs), c.srs ? 20.0 : 10.0);
  }
}

TEST(PlotVerdict, RmsTolerance) {
  // Every line +0.8 dB: within ±3 dB; the rms too, by 0.8 dB, is within 1 dB
  // but not within 0.5. Ten lines 10 Hz apart cover 5 to 105 Hz; the band
  // takes 90 Hz of it, so the rms is the lines' own.
  Record r;
  for (int i = 1; i <= 10; ++i) {
    r.freq.push_back(10.0 * i);
    r.value.push_back(0.01 * std::pow(10.0, 0.08));
  }
  Rules loose = rules(10, 100, -3, 3, 0);
  loose.rms_tolerance = 0.81;
  Rules tight = loose;
  tight.rms_tolerance = 0.79;
  const Verdict v = judge(r, kFlat, loose);
  EXPECT_EQ(v.within, 10u);
  EXPECT_NEAR(v.rms_db, 0.8, 1e-12);
  EXPECT_TRUE(v.pass);
  EXPECT_FALSE(judge(r, kFlat, tight).pass);
}

}  // namespace
}  // namespace plot
