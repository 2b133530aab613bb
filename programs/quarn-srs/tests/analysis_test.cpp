// The analysis of one file, called directly: its steps on a half-sine pulse
// in memory, and the whole of it on the pulse written to a file, against the
// classical spectra of the pulse.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "analysis.h"
#include "half_sine.h"
#include "testutil.h"

namespace {

constexpr double kRate = 200000, kTau = 0.01;

// The unit half-sine of duration kTau times a, ending on a sample.
std::vector<double> pulse(double a) {
  const std::size_t m = 2000;
  std::vector<double> x(m + 1);
  for (std::size_t i = 0; i <= m; ++i) {
    x[i] = a * std::sin(std::numbers::pi * static_cast<double>(i) / static_cast<double>(m));
  }
  return x;
}

// A sampled sinusoid's largest sample falls short of its peak by up to
// 1 - cos(pi fn / rate) of it; the linear interpolation of the pulse adds
// less than 1e-6.
double tolerance(double fn) { return 1 - std::cos(std::numbers::pi * fn / kRate) + 1e-6; }

TEST(Analysis, ColumnsOfTheKindsAndThePseudoVelocity) {
  const std::vector<double> freqs = {20, 150, 700, 2000};
  srs::SpectrumSetup setup;
  setup.freqs = freqs;
  setup.zeta = 0;
  setup.rate = kRate;
  setup.pseudo_velocity = true;
  setup.channels = 2;
  srs::Spectrum spectrum(setup);
  const std::vector<double> a = pulse(1), b = pulse(-3);
  spectrum.feed({a.data(), b.data()}, a.size());
  spectrum.finish();

  srs::Options opt;
  opt.zeta = 0;
  opt.kinds = {srs::Kind::kPrimary, srs::Kind::kResidual, srs::Kind::kMaximax};
  opt.pv = true;
  std::vector<srs::ChannelSummary> cs(2);
  cs[0].name = "a";
  cs[1].name = "b";
  const srs::Columns c = srs::spectrum_columns(opt, spectrum, freqs, cs);
  EXPECT_EQ(c.heads, (std::vector<std::string>{"a_primary", "a_residual", "a_maximax", "a_pv",
                                               "b_primary", "b_residual", "b_maximax", "b_pv"}));
  ASSERT_EQ(c.values.size(), 8u);
  double best = 0, best_hz = 0;
  for (std::size_t k = 0; k < freqs.size(); ++k) {
    const double fn = freqs[k], h = 2 * fn * kTau, tol = tolerance(fn);
    const double p = half_sine_primary(h), r = half_sine_residual(h), m = std::max(p, r);
    if (m > best) best = m, best_hz = fn;
    for (const double scale : {1.0, 3.0}) {
      const std::size_t at = scale == 1 ? 0 : 4;
      SCOPED_TRACE(testing::Message() << fn << " Hz, channel " << c.heads[at]);
      EXPECT_NEAR(c.values[at][k], scale * p, scale * tol * std::max(p, 1.0));
      EXPECT_NEAR(c.values[at + 1][k], scale * r, scale * tol * std::max(r, 1.0));
      EXPECT_NEAR(c.values[at + 2][k], scale * m, scale * tol * std::max(m, 1.0));
      // Undamped, the absolute acceleration is w^2 times the relative
      // displacement: the pseudo-velocity w |z| is the spectrum over w.
      const double w = 2 * std::numbers::pi * fn;
      EXPECT_NEAR(c.values[at + 3][k], scale * m / w, scale * tol * std::max(m, 1.0) / w);
    }
  }
  EXPECT_EQ(cs[0].srs_max_hz, best_hz);
  EXPECT_NEAR(cs[0].srs_max, best, tolerance(best_hz) * best);
  EXPECT_EQ(cs[1].srs_max_hz, best_hz);

  // The maximax alone: the channel's name, unsuffixed.
  opt.kinds = {srs::Kind::kMaximax};
  opt.pv = false;
  EXPECT_EQ(srs::spectrum_columns(opt, spectrum, freqs, cs).heads,
            (std::vector<std::string>{"a", "b"}));
}

TEST(Analysis, NaturalFrequencies) {
  struct Case {
    double fmin, fmax;
    std::vector<double> freqs;
    double rate;
    std::size_t count;  // 0: refused
    std::string error;
  };
  const Case cases[] = {
      // The default top is a tenth of the rate: 10 * 2^(k/12) up to 100 Hz.
      {10, 0, {}, 1000, 40, ""},
      {10, 0, {}, 1e6, 120, ""},  // and at most 10 kHz
      {10, 50, {}, 1000, 28, ""},
      {0, 0, {3, 499.9}, 1000, 2, ""},
      {200, 0, {}, 1000, 0,
       "f.csv: the default highest natural frequency, a tenth of the sample rate (100 Hz), is "
       "below --fmin 200 Hz: give --fmax"},
      {0, 0, {3, 500}, 1000, 0,
       "f.csv: the natural frequency 500 Hz is not below half the sample rate (500 Hz): the filter "
       "cannot represent it"},
      {0, 0, {1e-310, 1}, 1000, 0,
       "f.csv: the natural frequency 1e-310 Hz is too low for the filter at the sample rate 1000 Hz"},
  };
  for (const Case& c : cases) {
    srs::Options opt;
    opt.fmin = c.fmin;
    opt.fmax = c.fmax;
    opt.freqs = c.freqs;
    std::vector<double> f;
    std::string error;
    const bool ok = srs::natural_frequencies(opt, "f.csv", c.rate, f, error);
    EXPECT_EQ(ok, c.count > 0) << error;
    EXPECT_EQ(error, c.error);
    if (ok) {
      EXPECT_EQ(f.size(), c.count) << c.fmin << " " << c.rate;
    }
  }
}

TEST(Analysis, LowRateNote) {
  EXPECT_EQ(srs::low_rate_note("r.txt", 8000, {100, 400, 800}), "");
  // 1 - cos(pi 1000 / 8000) = 7.6%.
  EXPECT_EQ(srs::low_rate_note("r.txt", 8000, {100, 800, 801, 1000}),
            "r.txt: the sample rate 8000 Hz is less than 10 times the natural frequencies from "
            "801 to 1000 Hz: their peaks may be underestimated, by up to 7.6%.\n");
}

// The pulse as a file of one column at a given rate: its spectrum file,
// parameters and summary.
TEST(Analysis, HalfSineFile) {
  testutil::TempDir dir;
  std::string text;
  const std::vector<double> x = pulse(2);
  for (const double v : x) {
    char b[40];
    std::snprintf(b, sizeof b, "%.17g\n", v);
    text += b;
  }
  dir.write("p.txt", text);
  srs::Options opt;
  opt.rec.rate = kRate;
  opt.zeta = 0;
  opt.freqs = {20, 73, 260};
  opt.threads = 2;
  const srs::Outcome o = srs::analyse(opt, dir.at("p.txt"));
  ASSERT_TRUE(o.ok) << o.diagnostics;
  EXPECT_EQ(o.diagnostics, "");
  ASSERT_EQ(o.channels.size(), 1u);
  EXPECT_EQ(o.channels[0].name, "srs");
  EXPECT_EQ(o.channels[0].samples, 2001u);
  EXPECT_EQ(o.channels[0].peak, 2);
  EXPECT_EQ(o.channels[0].peak_time, 0.005);

  std::istringstream csv(dir.read("p.srs.csv"));
  std::string line;
  std::getline(csv, line);
  EXPECT_EQ(line, "frequency_hz,srs");
  for (const double fn : opt.freqs) {
    ASSERT_TRUE(std::getline(csv, line));
    const double h = 2 * fn * kTau;
    const double want = 2 * std::max(half_sine_primary(h), half_sine_residual(h));
    const std::size_t comma = line.find(',');
    EXPECT_EQ(std::stod(line.substr(0, comma)), fn);
    EXPECT_NEAR(std::stod(line.substr(comma + 1)), want, tolerance(fn) * want) << line;
  }
  EXPECT_FALSE(std::getline(csv, line));
  EXPECT_EQ(dir.read("p.srs.params.csv"),
            "channel,unit,input,rate_hz,samples,q,fmin_hz,fmax_hz,octave,peak,peak_time_s,columns\n"
            "srs,," + dir.at("p.txt") + ",2e+05,2001,,20,260,,2,0.005,2:maximax\n");
  EXPECT_EQ(o.summary.substr(0, o.summary.find(';')),
            dir.at("p.txt") + ": 2001 samples at 200000 Hz, peak 2 at 0.005 s");
  EXPECT_NE(o.summary.find(" Hz (undamped)\n"), std::string::npos) << o.summary;
}

}  // namespace
