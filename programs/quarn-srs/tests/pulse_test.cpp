// The pulse and the offset: primary and residual spectra of pulses inside
// quiet records against the equation of motion integrated by scipy, the
// offset taken off, the zero shift and the channel's statistics said.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pulse.h"
#include "testutil.h"

namespace {

using testutil::RunResult;
using testutil::TempDir;

RunResult srs_run(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), QUARN_SRS_EXE);
  return testutil::run_program(args, dir.path(), "", 60000);
}

std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> f;
  std::istringstream in(line);
  for (std::string s; std::getline(in, s, ',');) f.push_back(s);
  return f;
}

// A result's rows: [row][column], the heading left out.
std::vector<std::vector<double>> rows_of(const std::string& csv) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<double> r;
    for (const std::string& f : split(line)) r.push_back(std::strtod(f.c_str(), nullptr));
    rows.push_back(r);
  }
  return rows;
}

// A half-sine of 100 g for 10.5 ms from 10 ms in a 0.1 s record at 100 kHz,
// on `base` before it and `after` after it.
std::string half_sine_record(double base, double after) {
  std::string text;
  for (int i = 0; i < 10000; ++i) {
    const double t = i / 100000.0;
    double v = t < 0.01 ? base : after;
    if (i >= 1000 && i <= 2050) v += 100 * std::sin(M_PI * (i - 1000) / 1050.0);
    char b[40];
    std::snprintf(b, sizeof b, "%.17g\n", v);
    text += b;
  }
  return text;
}

bool have_scipy() {
  return std::system("/usr/bin/python3 -c 'import scipy.integrate, numpy' 2>/dev/null") == 0;
}

// Primary while the pulse lasts, residual after it: the rest of the record
// and the free decay. A half-sine, a terminal-peak sawtooth and a decaying
// sine, each in a quiet record, with the pulse found and given.
TEST(Pulse, ClosedFormsInQuietRecords) {
  if (!have_scipy()) GTEST_SKIP() << "no scipy for /usr/bin/python3";
  TempDir dir;
  testutil::write_file(dir.at("check.py"), testutil::read_file(QUARN_SRS_TESTS "/pulse_check.py"));
  const RunResult py =
      testutil::run_program({"/usr/bin/python3", "check.py", "."}, dir.path(), "", 300000);
  ASSERT_EQ(py.status, 0) << testutil::describe(py);

  // The records are linear between their samples but for the curves of the
  // half-sine and the sine, whose interpolation costs about (w T)^2 / 12 of
  // their amplitude; the integration, less than 1e-9.
  const std::map<std::string, double> tolerance = {
      {"half_sine", 100 * 2e-6}, {"sawtooth", 40 * 1e-8}, {"decaying_sine", 30 * 1e-4}};
  std::istringstream expected(dir.read("expected.csv"));
  std::string line;
  std::getline(expected, line);
  std::map<std::string, std::vector<std::vector<double>>> results;
  int checked = 0;
  while (std::getline(expected, line)) {
    const std::vector<std::string> f = split(line);
    ASSERT_EQ(f.size(), 6u) << line;
    const std::string& name = f[0];
    const std::string key = name + " " + f[1];
    if (results.count(key) == 0) {
      std::vector<std::string> args = {"-r", "100000", "--q", "10", "--freqs",
                                       "20,100,400,1000,3000", "--kind", "primary,residual,maximax",
                                       "-o", "out", "-q", name + ".txt"};
      if (f[1] != "found") args.insert(args.begin(), {"--pulse", f[1]});
      const RunResult r = srs_run(dir, args);
      ASSERT_EQ(r.status, 0) << testutil::describe(r);
      results[key] = rows_of(dir.read("out/" + name + ".srs.csv"));
    }
    const double fn = std::stod(f[2]);
    for (const std::vector<double>& row : results[key]) {
      if (row[0] != fn) continue;
      for (std::size_t k = 0; k < 3; ++k) {
        const double want = std::stod(f[3 + k]);
        EXPECT_NEAR(row[1 + k], want, tolerance.at(name))
            << key << " at " << fn << " Hz, " << (k == 0 ? "primary" : k == 1 ? "residual" : "maximax");
      }
      ++checked;
    }
  }
  EXPECT_EQ(checked, 30);
  // The half-sine's pulse given as it lasts: the textbook's figures (Q 10),
  // where spectra about the record's end gave 75.05 and 2.5e-12.
  const std::vector<std::vector<double>>& given = results.at("half_sine 0.01:0.0205");
  EXPECT_NEAR(given[0][1], 53.50, 0.005);  // primary at 20 Hz
  EXPECT_NEAR(given[3][2], 4.255, 0.01);   // residual at 1000 Hz, sampled at 100 kHz
}

// The offset before the pulse is taken off: a 1.5 g offset leaves the
// spectrum as it was; --offset none keeps it, and it raises the low end.
TEST(Pulse, OffsetTakenOff) {
  TempDir dir;
  dir.write("plain.txt", half_sine_record(0, 0));
  dir.write("offset.txt", half_sine_record(1.5, 1.5));
  const std::vector<std::string> common = {"-r", "100000", "--freqs", "10,100,1000", "-o"};
  auto srs = [&](const std::string& out, const std::string& file, const std::string& offset) {
    std::vector<std::string> args = common;
    args.insert(args.end(), {out, "--offset", offset, file});
    const RunResult r = srs_run(dir, args);
    EXPECT_EQ(r.status, 0) << testutil::describe(r);
    return std::pair{rows_of(dir.read(out + "/" + file.substr(0, file.find('.')) + ".srs.csv")), r};
  };
  const auto [plain, plain_run] = srs("a", "plain.txt", "pre");
  const auto [pre, pre_run] = srs("b", "offset.txt", "pre");
  const auto [none, none_run] = srs("c", "offset.txt", "none");
  const auto [mean, mean_run] = srs("d", "offset.txt", "mean");
  for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(pre[k][1], plain[k][1], 1e-12 * plain[k][1]);
  EXPECT_GT(std::abs(none[0][1] - plain[0][1]), 0.03 * plain[0][1]);
  // The record's mean is not its zero: the pulse's own mean goes too.
  EXPECT_LT(mean[0][1], 0.99 * plain[0][1]);
  EXPECT_NE(pre_run.out.find(", offset 1.5 removed (the mean before the pulse); peak 101.5, "),
            std::string::npos)
      << pre_run.out;
  EXPECT_NE(none_run.out.find(", no offset removed; "), std::string::npos) << none_run.out;
  EXPECT_NE(mean_run.out.find(" removed (the mean); "), std::string::npos) << mean_run.out;
  EXPECT_EQ(pre_run.err.find("zero shift"), std::string::npos) << pre_run.err;
}

// A mean after the pulse 8 g off the mean before it, 7.4% of the peak (the
// pulse rides on the shifted level): a zero shift, named with its size;
// 4 g is not.
TEST(Pulse, ZeroShiftNote) {
  TempDir dir;
  dir.write("shift.txt", half_sine_record(0, 8));
  dir.write("small.txt", half_sine_record(0, 4));
  const RunResult r = srs_run(dir, {"-r", "100000", "--freqs", "100", "shift.txt", "small.txt"});
  EXPECT_EQ(r.status, 0) << testutil::describe(r);
  // (Both rest on 0 before the pulse, their minimum: clipped, as far as
  // their samples tell.)
  EXPECT_EQ(r.err.find("small.txt: the mean"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(
            "shift.txt: the mean after the pulse, 8, differs from the mean before it, 0, by 8 (7.41% "
            "of the peak): a zero shift, the mark of an overloaded accelerometer; the spectrum at "
            "low frequencies is doubtful.\n"), std::string::npos) << r.err;
}

// The pulse given: its samples, and those that are not.
TEST(Pulse, Given) {
  TempDir dir;
  dir.write("p.txt", half_sine_record(0, 0));
  struct Case {
    std::string pulse;
    int status;
    std::string text;  // a part of standard output or error
  };
  const Case cases[] = {
      {"0.01:0.0205", 0, "; pulse 0.01 to 0.0205 s as given, peak at 0.01525 s, offset 0 removed"},
      {"0.05:2", 0, "; pulse 0.05 to 0.09999 s as given"},  // to the record's end
      {"0.2:0.3", 1, "p.txt: the pulse given starts at 0.2 s, after the record's end at 0.09999 s\n"},
      {"0.010001:0.010002", 1, "p.txt: no sample lies within the pulse given, 0.010001 to 0.010002 s\n"},
      {"0.02:0.01", 2, "--pulse 0.02:0.01: the start must be at least 0 and the end after it"},
      {"-1:0.01", 2, "--pulse -1:0.01: the start must be at least 0"},
      {"0.01", 2, "--pulse 0.01: expected T1:T2, two times in seconds"},
      {"0.01:x", 2, "--pulse 0.01:x: expected T1:T2"},
      {"0:inf", 2, "--pulse 0:inf: expected T1:T2"},
  };
  for (const Case& c : cases) {
    const RunResult r = srs_run(dir, {"-r", "100000", "--freqs", "100", "--pulse", c.pulse, "p.txt"});
    EXPECT_EQ(r.status, c.status) << c.pulse << testutil::describe(r);
    EXPECT_NE((c.status == 0 ? r.out : r.err).find(c.text), std::string::npos)
        << c.pulse << testutil::describe(r);
  }
  const RunResult both =
      srs_run(dir, {"-r", "100000", "--pulse", "0:1", "--pulse-share", "20", "p.txt"});
  EXPECT_EQ(both.status, 2) << testutil::describe(both);
}

// The pulse found: about the offset, its first and last samples reaching
// the share of the peak; the mean before it a baseline only when the
// stretch before is a quarter of the pulse or more.
TEST(Pulse, Found) {
  struct Case {
    std::vector<double> x;
    srs::Offset mode;
    double share;
    std::uint64_t first, last;
    double offset;
    bool baseline;
  };
  const std::vector<double> quiet_then_pulse = {1, 1, 1, 1, 1, 1, 11, -9, 21, 1, 1, 3, 1};
  const Case cases[] = {
      // About 1, the peak is 20: from 11 (10 >= 2) to 3 (2 >= 2).
      {quiet_then_pulse, srs::Offset::kPre, 0.1, 6, 11, 1, true},
      {quiet_then_pulse, srs::Offset::kPre, 0.5, 6, 8, 1, true},
      // About 0, from 11 to 3 (both reach a tenth of 21; 1 does not).
      {quiet_then_pulse, srs::Offset::kNone, 0.1, 6, 11, 0, false},
      // Too short a stretch before (its edge, a fifth of the pulse, leaves
      // nothing): no baseline, found about 0.
      {{1, 30, -20, 25, 10, 1, 1}, srs::Offset::kPre, 0.1, 1, 4, 0, false},
      // Equal samples: the pulse is the record.
      {{2, 2, 2}, srs::Offset::kPre, 0.1, 0, 2, 0, false},
      {{2, 2, 2, 2}, srs::Offset::kMean, 0.1, 0, 3, 2, false},
  };
  for (const Case& c : cases) {
    srs::HeldChannel h;
    // Split in blocks, as the record is read.
    h.blocks = {{c.x.begin(), c.x.begin() + 2}, {c.x.begin() + 2, c.x.end()}};
    const srs::PulseFinding p = srs::find_pulse(h, c.mode, c.share, nullptr);
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    EXPECT_EQ(p.span.first, c.first);
    EXPECT_EQ(p.span.last, c.last);
    EXPECT_EQ(p.offset, c.offset);
    EXPECT_EQ(p.baseline, c.baseline);
  }
  // A large offset costs no digits of the mean before the pulse.
  srs::HeldChannel big;
  big.blocks.assign(1, {});
  // The pulse from sample 4000 to 4009: its edge of 2 samples leaves 3998
  // before it, pairs an equal step either side of 10^6.
  for (int i = 0; i < 4000; ++i) big.blocks[0].push_back(1e6 + (i % 2 == 0 ? 1e-6 : -1e-6));
  for (int i = 0; i < 10; ++i) big.blocks[0].push_back(1e6 + 50);
  for (int i = 0; i < 100; ++i) big.blocks[0].push_back(1e6);
  const srs::PulseFinding p = srs::find_pulse(big, srs::Offset::kPre, 0.1, nullptr);
  EXPECT_EQ(p.offset, 1e6);
}

// The statistics of each channel in the summary line and file.
TEST(Pulse, ChannelStatistics) {
  TempDir dir;
  dir.write("s.txt", "1\n2\n3\n4\n");
  const RunResult r = srs_run(dir, {"-r", "1000", "--freqs", "100", "--offset", "none",
                                    "--summary", "sum.csv", "s.txt"});
  ASSERT_EQ(r.status, 0) << testutil::describe(r);
  // Mean 2.5, rms sqrt(7.5), skewness 0, kurtosis 1.64 (by hand).
  EXPECT_NE(r.out.find(", peak at 0.003 s, no offset removed; peak 4, crest factor 1.461, skewness 0, "
                       "kurtosis 1.64\n"),
            std::string::npos)
      << r.out;
  const std::string s = dir.read("sum.csv");
  std::istringstream in(s);
  std::string head, row;
  std::getline(in, head);
  std::getline(in, row);
  const std::vector<std::string> h = split(head), v = split(row);
  ASSERT_EQ(h.size(), v.size() + 1) << s;  // the message empty
  std::map<std::string, std::string> m;
  for (std::size_t i = 0; i < v.size(); ++i) m[h[i]] = v[i];
  EXPECT_EQ(m["min"], "1");
  EXPECT_EQ(m["max"], "4");
  EXPECT_EQ(m["mean"], "2.5");
  EXPECT_NEAR(std::stod(m["rms"]), std::sqrt(7.5), 1e-15);
  EXPECT_NEAR(std::stod(m["kurtosis"]), 1.64, 1e-14);
  EXPECT_EQ(m["clip_run"], "");
  EXPECT_EQ(m["status"], "ok");
}

}  // namespace
