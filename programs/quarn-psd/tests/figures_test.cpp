// The figures quarn-psd reports besides the spectrum, through the real
// program in a fresh directory with no terminal: a band's rms up to 0 Hz and
// the Nyquist frequency, the velocity and displacement of a record in
// acceleration, the peak hold, and the statistics of the signal (against
// numpy and scipy.stats).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

using testutil::describe;
using testutil::read_file;
using testutil::RunResult;
using testutil::write_file;
using ScratchDir = testutil::TempDir;

constexpr double kPi = 3.141592653589793238462643383279502884;
constexpr double kGravity = 9.80665;

RunResult psd_run(const ScratchDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), QUARN_PSD_EXE);
  return testutil::run_program(args, dir.path(), "", 60000);
}

// Noise, the same every time: uniform in [-0.5, 0.5).
std::vector<double> noise(std::size_t n, unsigned long long seed) {
  std::vector<double> x(n);
  for (double& v : x) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    v = static_cast<double>(seed >> 11) * 0x1p-53 - 0.5;
  }
  return x;
}

// A CSV record: a header, then the time and one column per channel.
std::string csv_record(const std::string& header, const std::vector<std::vector<double>>& ch,
                       double fs) {
  std::string s = header + "\n";
  char b[64];
  for (std::size_t i = 0; i < ch[0].size(); ++i) {
    std::snprintf(b, sizeof b, "%.17g", static_cast<double>(i) / fs);
    s += b;
    for (const auto& c : ch) {
      std::snprintf(b, sizeof b, ",%.17g", c[i]);
      s += b;
    }
    s += "\n";
  }
  return s;
}

// The rows of a summary file (no quoted fields), each by its header's names.
std::vector<std::map<std::string, std::string>> summary_rows(const std::string& text) {
  auto split = [](const std::string& line) {
    std::vector<std::string> f;
    std::size_t at = 0;
    for (;;) {
      const std::size_t comma = line.find(',', at);
      f.push_back(line.substr(at, comma - at));
      if (comma == std::string::npos) return f;
      at = comma + 1;
    }
  };
  std::vector<std::map<std::string, std::string>> rows;
  std::size_t eol = text.find('\n');
  const std::vector<std::string> head = split(text.substr(0, eol));
  while (eol + 1 < text.size()) {
    const std::size_t next = text.find('\n', eol + 1);
    const std::vector<std::string> f = split(text.substr(eol + 1, next - eol - 1));
    std::map<std::string, std::string> row;
    for (std::size_t i = 0; i < head.size() && i < f.size(); ++i) row[head[i]] = f[i];
    rows.push_back(row);
    eol = next;
  }
  return rows;
}

// A band that reaches 0 Hz and the Nyquist frequency holds the whole mean
// square of the record (Parseval: one segment, rect window, no detrend);
// before, it lost half of the 0 Hz and the Nyquist lines. A band up to the
// Nyquist frequency of a rate found from rounded times is taken; one beyond
// it is not.
TEST(Figures, BandsReachingZeroAndNyquist) {
  ScratchDir dir;
  std::vector<double> x = noise(256, 7);
  long double ms = 0;
  for (double& v : x) {
    v += 0.3;  // an offset: power at 0 Hz
    ms += static_cast<long double>(v) * static_cast<long double>(v);
  }
  ms /= 256;
  write_file(dir.at("w.csv"), csv_record("t,a", {x}, 1024));
  RunResult r = psd_run(dir, {"--window", "rect", "--detrend", "none", "--nperseg", "256",
                              "--band", "0:512", "--band", "0:2", "--summary", "s.csv", "w.csv"});
  ASSERT_EQ(r.status, 0) << describe(r);
  const auto rows = summary_rows(read_file(dir.at("s.csv")));
  ASSERT_EQ(rows.size(), 1u);
  const double band = std::stod(rows[0].at("rms_0_512_hz"));
  EXPECT_NEAR(band * band, static_cast<double>(ms), 1e-13 * static_cast<double>(ms));
  EXPECT_EQ(rows[0].at("rms_0_512_hz"), rows[0].at("rms"));
  // 0 to 2 Hz, half of the 0 Hz line's 4 Hz: the whole of its power.
  const std::vector<double> xs(x.begin(), x.end());
  long double mean = 0;
  for (const double v : xs) mean += static_cast<long double>(v);
  mean /= 256;
  const double zero = std::stod(rows[0].at("rms_0_2_hz"));
  EXPECT_NEAR(zero * zero, static_cast<double>(mean * mean), 1e-13);

  write_file(dir.at("k.txt"), csv_record("", {noise(1000, 9)}, 1000).substr(1));
  r = psd_run(dir, {"--nperseg", "100", "--band", "0:500", "k.txt"});
  EXPECT_EQ(r.status, 0) << describe(r);
  r = psd_run(dir, {"--nperseg", "100", "--band", "0:500.001", "k.txt"});
  EXPECT_EQ(r.status, 1) << describe(r);
  EXPECT_NE(r.err.find("--band 0:500.001 reaches beyond the Nyquist frequency, 500 Hz"),
            std::string::npos)
      << describe(r);
}

// Velocity and displacement of tones that fall on lines, against their
// closed forms: a sine of amplitude A m/s^2 at f has a velocity of rms
// A / (2 pi f) / sqrt(2) and a displacement of A / (2 pi f)^2 / sqrt(2). The
// rect window keeps each tone on its line; the Hann window spreads it over
// the two neighbours (2/3 of its power on its own line, 1/6 on each), each
// divided by its own frequency.
TEST(Figures, VelocityAndDisplacementOfTones) {
  ScratchDir dir;
  const double fs = 1000;
  std::vector<double> g(1000), mm(1000);
  for (std::size_t i = 0; i < g.size(); ++i) {
    const double t = static_cast<double>(i) / fs;
    g[i] = 2 * std::sin(2 * kPi * 50 * t) + std::cos(2 * kPi * 20 * t);
    mm[i] = g[i] * kGravity * 1000;  // the same in mm/s^2
  }
  write_file(dir.at("a.csv"), csv_record("t,A (g),B (mm/s^2)", {g, mm}, fs));
  const double w50 = 2 * kPi * 50, w20 = 2 * kPi * 20, w40 = 2 * kPi * 40, w60 = 2 * kPi * 60,
               w10 = 2 * kPi * 10, w30 = 2 * kPi * 30;
  const double a50 = 2 * kGravity, a20 = kGravity;  // m/s^2
  struct Case {
    std::vector<std::string> args;
    const char* unit;    // of channel A's result
    double ms;           // channel A's mean square, in that unit
    const char* stated;  // in the summary line
  };
  const Case cases[] = {
      {{"--as", "velocity", "--window", "rect"}, "m/s",
       a50 * a50 / 2 / (w50 * w50) + a20 * a20 / 2 / (w20 * w20), "velocity from 10 Hz"},
      {{"--as", "displacement", "--window", "rect"}, "m",
       a50 * a50 / 2 / std::pow(w50, 4) + a20 * a20 / 2 / std::pow(w20, 4), "displacement from 10 Hz"},
      // The 20 Hz tone below the limit is left out.
      {{"--as", "velocity", "--window", "rect", "--as-from", "30"}, "m/s",
       a50 * a50 / 2 / (w50 * w50), "velocity from 30 Hz"},
      {{"--as", "velocity", "--window", "hann"}, "m/s",
       a50 * a50 / 2 * (2.0 / 3 / (w50 * w50) + 1.0 / 6 / (w40 * w40) + 1.0 / 6 / (w60 * w60)) +
           a20 * a20 / 2 * (2.0 / 3 / (w20 * w20) + 1.0 / 6 / (w10 * w10) + 1.0 / 6 / (w30 * w30)),
       "velocity from 10 Hz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[3]);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--nperseg", "100", "--overlap", "0", "--detrend", "none",
                             "--summary", "s.csv", "a.csv"});
    const RunResult r = psd_run(dir, args);
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_NE(r.out.find(c.stated), std::string::npos) << r.out;
    const auto rows = summary_rows(read_file(dir.at("s.csv")));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("unit"), c.unit);
    EXPECT_EQ(rows[1].at("unit"), std::string("m") + (c.unit[1] == '/' ? "m/s" : "m"));
    const double a = std::stod(rows[0].at("rms"));
    const double b = std::stod(rows[1].at("rms"));
    EXPECT_NEAR(a * a, c.ms, 1e-12 * c.ms);
    EXPECT_NEAR(b, 1000 * a, 1e-12 * b);  // mm against m
    EXPECT_EQ(rows[0].at("quantity"), c.args[1]);
    const std::string params = read_file(dir.at("a.psd.params.csv"));
    EXPECT_NE(params.find("\nA (g)," + std::string(c.unit) + ","), std::string::npos) << params;
  }
}

// A low-frequency limit above every line leaves nothing, and says so.
TEST(Figures, LimitAboveEveryLine) {
  ScratchDir dir;
  write_file(dir.at("a.csv"), csv_record("t,A (m/s^2)", {noise(1000, 3)}, 1000));
  const RunResult r = psd_run(dir, {"--as", "displacement", "--as-from", "600", "a.csv"});
  ASSERT_EQ(r.status, 0) << describe(r);
  EXPECT_NE(r.out.find("displacement from 600 Hz, rms 0 m;"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("a.csv: --as-from 600 Hz lies above the last line, 500 Hz: the "
                       "displacement PSD is 0 throughout"),
            std::string::npos)
      << r.err;
}

// Peak hold: the summary says so and gives no degrees of freedom; with one
// line above the others in one segment only, the line keeps that segment's
// level.
TEST(Figures, PeakHold) {
  ScratchDir dir;
  std::vector<double> x(1000, 0.0);
  for (std::size_t i = 100; i < 200; ++i) x[i] = std::sin(2 * kPi * 0.25 * static_cast<double>(i));
  write_file(dir.at("p.csv"), csv_record("t,a", {x}, 1000));
  const RunResult r = psd_run(dir, {"--average", "max", "--window", "rect", "--nperseg", "100",
                                    "--overlap", "0", "--detrend", "none", "p.csv"});
  ASSERT_EQ(r.status, 0) << describe(r);
  EXPECT_NE(r.out.find(", peak hold (the largest of the segments at each line)"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("degrees of freedom"), std::string::npos) << r.out;
  // The tone's power, 1/2, on the 250 Hz line of 10 Hz: 0.05 per Hz.
  const std::string psd = read_file(dir.at("p.psd.csv"));
  const std::size_t at = psd.find("\n250,");
  ASSERT_NE(at, std::string::npos) << psd;
  EXPECT_NEAR(std::stod(psd.substr(at + 5)), 0.05, 1e-15);
  EXPECT_NE(read_file(dir.at("p.psd.params.csv")).find(",10,,10,max,"), std::string::npos);
}

// The statistics of each channel, in the summary file, against numpy and
// scipy.stats on the same text: a channel with a large offset, a skewed one,
// and one clipped at its extremes, which the notes name.
TEST(Figures, SignalStatisticsAgreeWithScipy) {
  if (std::system("/usr/bin/python3 -c 'import numpy, scipy.stats' 2>/dev/null") != 0) {
    GTEST_SKIP() << "no scipy for /usr/bin/python3";
  }
  ScratchDir dir;
  const std::size_t n = 5000;
  const std::vector<double> u = noise(3 * n, 11);
  std::vector<double> offset(n), skewed(n), clipped(n);
  for (std::size_t i = 0; i < n; ++i) {
    offset[i] = 1000 + 1e-3 * u[3 * i];
    skewed[i] = std::exp(3 * u[3 * i + 1]);
    clipped[i] = std::fmax(-1.5, std::fmin(1.5, 4 * u[3 * i + 2] + std::sin(0.01 * static_cast<double>(i))));
  }
  write_file(dir.at("s.csv"), csv_record("t,Offset (g),Skewed (g),Clipped (g)", {offset, skewed, clipped}, 2000));
  const RunResult r = psd_run(dir, {"--nperseg", "256", "--summary", "sum.csv", "s.csv"});
  ASSERT_EQ(r.status, 0) << describe(r);
  EXPECT_NE(r.out.find("s.csv: Clipped (g): 5000 samples"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("; signal peak 1.5 g, crest factor "), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("s.csv: Clipped (g): "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" samples in a row at 1.5 g, the record's maximum: it may have been clipped"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("Offset (g)"), std::string::npos) << r.err;
  write_file(dir.at("check.py"),
             "import csv, numpy as np, scipy.stats as st\n"
             "d = np.loadtxt('s.csv', delimiter=',', skiprows=1)\n"
             "rows = list(csv.DictReader(open('sum.csv')))\n"
             "worst = 0\n"
             "def run(x):\n"
             "    best = 0\n"
             "    for e in (x.max(), x.min()):\n"
             "        n = 0\n"
             "        for v in x:\n"
             "            n = n + 1 if v == e else 0\n"
             "            best = max(best, n)\n"
             "    return best\n"
             "for c, row in enumerate(rows):\n"
             "    x = d[:, c + 1]\n"
             "    rms = np.sqrt(np.mean(x * x))\n"
             "    want = {'min': x.min(), 'max': x.max(), 'peak': np.abs(x).max(), 'mean': np.mean(x),\n"
             "            'signal_rms': rms, 'crest_factor': np.abs(x).max() / rms,\n"
             "            # about the first sample (an exact shift), so that the offset costs\n"
             "            # scipy no digits of the deviations\n"
             "            'skewness': st.skew(x - x[0]), 'kurtosis': st.kurtosis(x - x[0], fisher=False)}\n"
             "    for k, v in want.items():\n"
             "        scale = 1 if k == 'skewness' else abs(v)\n"
             "        worst = max(worst, abs(float(row[k]) - v) / scale)\n"
             "    assert int(row['run_at_extreme']) == run(x), (row['run_at_extreme'], run(x))\n"
             "print(worst)\n");
  const RunResult py = testutil::run_program({"/usr/bin/python3", "check.py"}, dir.path(), "", 120000);
  ASSERT_EQ(py.status, 0) << describe(py);
  EXPECT_LT(std::stod(py.out), 1e-12) << py.out << py.err;
}

}  // namespace
