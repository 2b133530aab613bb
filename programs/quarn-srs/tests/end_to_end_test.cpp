// The real program in a fresh directory, with no terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

using testutil::RunResult;
using testutil::TempDir;

RunResult srs_run(const TempDir& dir, std::vector<std::string> args, const std::string& input = "") {
  args.insert(args.begin(), QUARN_SRS_EXE);
  return testutil::run_program(args, dir.path(), input, 60000);
}

// A record at `rate` with a time column and channels as CSV, header first.
std::string csv_record(const std::string& header, std::size_t n, double rate,
                       const std::vector<double (*)(double)>& channels) {
  std::string s = header + "\n";
  char b[64];
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    std::snprintf(b, sizeof b, "%.17g", t);
    s += b;
    for (auto* f : channels) {
      std::snprintf(b, sizeof b, ",%.17g", f(t));
      s += b;
    }
    s += "\n";
  }
  return s;
}

double burst(double t) { return 40 * std::exp(-t / 0.003) * std::sin(2 * M_PI * 900 * t); }
double pulse(double t) { return t < 0.006 ? 25 * std::sin(M_PI * t / 0.006) : 0.0; }
double wiggle(double t) { return std::sin(2 * M_PI * 55 * t) + 0.3 * std::cos(2 * M_PI * 1300 * t); }

TEST(SrsEndToEnd, EqualsScipyLfilter) {
  if (std::system("/usr/bin/python3 -c 'import scipy.signal, numpy' 2>/dev/null") != 0) {
    GTEST_SKIP() << "no scipy for /usr/bin/python3";
  }
  TempDir dir;
  dir.write("rec.csv", csv_record("time,a,b,c", 3000, 20000, {burst, pulse, wiggle}));
  // The whole record is the pulse, as the check takes it: primary the
  // record, residual the zeros after it.
  const RunResult r = srs_run(dir, {"--kind", "maximax,pos,neg,primary,residual", "--pv", "--q",
                                    "12.5", "--fmin", "20", "--fmax", "1900", "--octave", "6",
                                    "--offset", "none", "--pulse", "0:1", "rec.csv"});
  ASSERT_EQ(r.status, 0) << testutil::describe(r);
  testutil::write_file(dir.at("check.py"), testutil::read_file(QUARN_SRS_TESTS "/lfilter_check.py"));
  const RunResult py = testutil::run_program(
      {"/usr/bin/python3", "check.py", "rec.csv", "rec.srs.csv", "12.5"}, dir.path(), "", 120000);
  ASSERT_EQ(py.status, 0) << testutil::describe(py);
  EXPECT_LT(std::stod(py.out), 1e-9) << py.out;
}

// Channels by name, units from the header, the result's columns and the
// parameters beside it.
TEST(SrsEndToEnd, ChannelsColumnsAndParameters) {
  TempDir dir;
  dir.write("log.csv", csv_record("Time (s),Accel X (g),\"Accel, Y (g)\",Z", 2000, 10000,
                                  {burst, pulse, wiggle}));
  const RunResult r = srs_run(dir, {"-c", "1,\"Accel, Y (g)\",2", "--freqs", "100,200.5",
                                    "--scale", "Accel, Y (g):3", "log.csv"});
  ASSERT_EQ(r.status, 0) << testutil::describe(r);
  const std::string csv = dir.read("log.srs.csv");
  EXPECT_EQ(csv.substr(0, csv.find('\n')), "frequency_hz,\"Accel, Y (g)\",Accel X (g)");
  EXPECT_EQ(csv.substr(csv.find('\n') + 1, 4), "100,");
  const std::string params = dir.read("log.srs.params.csv");
  EXPECT_EQ(params.substr(0, params.find('\n')),
            "channel,unit,input,rate_hz,samples,q,fmin_hz,fmax_hz,octave,peak,peak_time_s,offset,"
            "pulse_start_s,pulse_end_s,columns");
  // The pulse peaks at 3 ms, 25 g times the scale 3; it starts on the first
  // sample, so that no offset is taken off, and is above a tenth of its peak
  // from 0.2 to 5.8 ms; its spectrum is column 2.
  EXPECT_NE(params.find("\n\"Accel, Y (g)\",g,log.csv,10000,2000,10,100,200.5,,75,0.003,0,2e-04,"
                        "0.0058,2:maximax\n"),
            std::string::npos)
      << params;
  EXPECT_NE(r.out.find("log.csv: Accel X (g): 2000 samples at 10000 Hz; SRS maximum "),
            std::string::npos)
      << r.out;
  // The scale keeps the header's unit, and says so; the half-sine resting on
  // 0 after its end is no clip.
  EXPECT_EQ(r.err, "log.csv: Accel, Y (g): scaled by 3, its unit is still the header's, \"g\": "
                   "give --units for the unit of the scaled values\n");

  // One channel: the column is "srs"; several kinds: suffixed.
  const RunResult one = srs_run(dir, {"-c", "1,4", "--freqs", "50", "--kind", "neg,residual",
                                      "--pv", "log.csv"});
  ASSERT_EQ(one.status, 0) << testutil::describe(one);
  const std::string head = dir.read("log.srs.csv");
  EXPECT_EQ(head.substr(0, head.find('\n')), "frequency_hz,srs_neg,srs_residual,srs_pv");
  const std::string roles = dir.read("log.srs.params.csv");
  EXPECT_EQ(roles.substr(roles.rfind(',')), ",2:neg 3:residual 4:pv\n");
}

TEST(SrsEndToEnd, GridAndLowRateNote) {
  TempDir dir;
  dir.write("r.txt", csv_record("t,x", 500, 8000, {burst}));
  // A third octave from 100 Hz to 1600 Hz: 13 values, 800 Hz among them;
  // 8000 Hz is less than ten times those above 800 Hz.
  const RunResult r = srs_run(dir, {"--fmin", "100", "--fmax", "1600", "--octave", "3", "r.txt"});
  ASSERT_EQ(r.status, 0) << testutil::describe(r);
  const std::string csv = dir.read("r.srs.csv");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 14);
  EXPECT_NE(csv.find("\n800,"), std::string::npos) << csv;
  EXPECT_EQ(r.err,
            "r.txt: the sample rate 8000 Hz is less than 10 times the natural frequencies from "
            "1007.94 to 1600 Hz: their peaks may be underestimated, by up to 19%.\n");
}

// The filters take the rate of the first 65,536 time steps; a whole record
// whose rate differs says so.
TEST(SrsEndToEnd, RateFromTheFirstSteps) {
  TempDir dir;
  std::string text, changed;
  for (int i = 0; i < 70000; ++i) {
    char line[64];
    // 1 ms steps, then 1.005 ms (or 1.1 ms) from row 65,537 on.
    const double t = i <= 65536 ? i * 0.001 : 65.536 + (i - 65536) * 0.001005;
    std::snprintf(line, sizeof line, "%.6f %d\n", t, i % 3);
    text += line;
    const double t2 = i <= 65536 ? i * 0.001 : 65.536 + (i - 65536) * 0.0011;
    std::snprintf(line, sizeof line, "%.4f %d\n", t2, i % 3);
    changed += line;
  }
  dir.write("d.txt", text);
  const RunResult r = srs_run(dir, {"-q", "--freqs", "10", "d.txt"});
  EXPECT_EQ(r.status, 0) << testutil::describe(r);
  EXPECT_NE(r.err.find("d.txt: the sample rate of the first 65536 samples, 1000 Hz, is used; over "
                       "the whole record it is 999.6813 Hz.\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(dir.read("d.srs.params.csv").find(",1000,70000,"), std::string::npos);

  // A change of 10 %: the record fails, with the stretch whose mean step
  // tells it (each step of 1.1 ms is within rounding of the mean, 1.006 ms,
  // in times written to 0.1 ms).
  dir.write("c.txt", changed);
  const RunResult c = srs_run(dir, {"-q", "--freqs", "10", "c.txt"});
  EXPECT_EQ(c.status, 1) << testutil::describe(c);
  EXPECT_EQ(c.err,
            "c.txt:70000: the time 70.4453 s follows 65.536 s by 4463 steps of 0.0011 s on "
            "average, 9.3 % off the mean step of 0.001006376 s (a gap, or a change of rate): the "
            "times must be evenly spaced to within 1 %; --rate HZ reads the samples at that rate "
            "and ignores the time column\n");
  EXPECT_FALSE(dir.exists("c.srs.csv"));
}

// Records too long a ramp or decay for the pulse's bounds to be kept in the
// first pass: the pulse is looked for in the file, to the same samples.
TEST(SrsEndToEnd, PulseOfRampsAndDecays) {
  struct Case {
    bool rising;
    std::vector<std::string> args;
    std::string row;  // peak, peak time, offset, pulse start and end
  };
  // x = i or 19999 - i at 1 kHz; the pulse reaches a tenth of the peak
  // 19999 about 0 (about 512, the median of the first 1025 samples, the
  // ramp's pulse has too few samples before it for a baseline).
  const Case cases[] = {
      {true, {"--offset", "none"}, ",19999,19.999,0,2,19.999,"},
      {true, {}, ",19999,19.999,0,2,19.999,"},
      {false, {"--offset", "none"}, ",19999,0,0,0,17.999,"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string text;
    for (int i = 0; i < 20000; ++i) {
      text += std::to_string(i) + "e-3 " + std::to_string(c.rising ? i : 19999 - i) + "\n";
    }
    dir.write("r.txt", text);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-q", "--freqs", "10", "r.txt"});
    const RunResult r = srs_run(dir, args);
    ASSERT_EQ(r.status, 0) << testutil::describe(r);
    const std::string params = dir.read("r.srs.params.csv");
    EXPECT_NE(params.find(c.row), std::string::npos) << c.row << "\n" << params;
  }
}

#if !defined(_WIN32)
// The record is kept between its passes in a scratch file in TMPDIR, gone
// from the folder at once; without one (no such folder) each pass reads the
// file again. Either way the results are the same, byte for byte, whatever
// the passes the pulse and its means take.
TEST(SrsEndToEnd, SameResultsWithOrWithoutTheScratchFile) {
  TempDir dir;
  dir.write("r.csv", csv_record("t,a,b", 70000, 20000.0,
                                {[](double t) { return t > 0.5 && t < 0.51 ? 50.0 : 0.01 * t; },
                                 [](double t) { return 1.5 + std::sin(300 * t); }}));
  const std::string scratch = dir.path() + "/tmp";
  std::filesystem::create_directory(scratch);
  for (const char* offset : {"pre", "mean", "none"}) {
    SCOPED_TRACE(offset);
    std::string results[2];
    for (const char* tmpdir : {scratch.c_str(), "/nonexistent-folder"}) {
      const RunResult r = testutil::run_program(
          {"/usr/bin/env", std::string("TMPDIR=") + tmpdir, QUARN_SRS_EXE, "--offset", offset,
           "--kind", "maximax,primary,residual", "--freqs", "50,500", "r.csv"},
          dir.path(), "", 60000);
      ASSERT_EQ(r.status, 0) << testutil::describe(r);
      results[tmpdir == scratch.c_str() ? 0 : 1] =
          r.out + r.err + dir.read("r.srs.csv") + dir.read("r.srs.params.csv");
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_TRUE(std::filesystem::is_empty(scratch));
  }
}
#endif

struct ErrorCase {
  std::vector<std::string> args;
  int status;
  std::string err;  // a part of standard error
};

TEST(SrsEndToEnd, Errors) {
  TempDir dir;
  dir.write("ok.csv", csv_record("time,a", 400, 10000, {burst}));
  dir.write("bad.csv", "time,a\n0,1\n0.0001,2\n0.0002,x\n");
  dir.write("back.csv", "0,1\n0.001,2\n0.0005,3\n");
  dir.write("short.csv", "0,1\n");
  std::filesystem::create_directory(dir.at("sub"));
  dir.write("sub/ok.csv", dir.read("ok.csv"));
  const ErrorCase cases[] = {
      {{}, 2, "quarn-srs: no input file\nTry 'quarn-srs --help'"},
      {{"--q", "0.5", "ok.csv"}, 2, "--q 0.5: must be more than 0.5"},
      {{"--q", "5", "--damping", "0.1", "ok.csv"}, 2, "--q and --damping: give one of them"},
      {{"--damping", "1", "ok.csv"}, 2, "--damping 1: must be at least 0 and less than 1"},
      {{"--kind", "max", "ok.csv"}, 2, "--kind"},
      {{"--octave", "0", "ok.csv"}, 2, "--octave"},
      {{"--fmin", "-3", "ok.csv"}, 2, "--fmin -3: must be more than 0"},
      {{"--fmin", "100", "--fmax", "50", "ok.csv"}, 2, "--fmax 50: below --fmin 100"},
      // log2(1e4 / 1e-300) = 1009.87 octaves.
      {{"--fmin", "1e-300", "--octave", "1000", "ok.csv"}, 2,
       "quarn-srs: --fmin 1e-300 to 10000 Hz at --octave 1000: 1009868 natural frequencies, more "
       "than the 100000 a spectrum may have\n"},
      {{"--fmin", "1e-3", "--fmax", "1e100", "--octave", "300", "ok.csv"}, 2,
       "--fmin 0.001 to 1e+100 Hz at --octave 300: 102649 natural frequencies"},
      {{"--bogus", "ok.csv"}, 2, "unrecognized option '--bogus'"},
      {{"-0", "ok.csv"}, 2, "-0 goes with --files-from"},
      {{"--files-from", "nolist"}, 2, "--files-from nolist: "},
      {{"--summary", "./ok.csv", "ok.csv"}, 2, "--summary ./ok.csv: is the input ok.csv"},
      {{"missing.csv"}, 1, "missing.csv: "},
      {{"bad.csv"}, 1, "bad.csv:4: column 2: not a number: \"x\""},
      {{"back.csv"}, 1, "back.csv:3: the time 0.0005 is not greater than the time before it"},
      {{"short.csv"}, 1, "short.csv: 1 sample: a record needs at least two"},
      {{"-c", "1,nope", "ok.csv"}, 1, "ok.csv: no column named \"nope\""},
      {{"--freqs", "1e-320,100", "ok.csv"}, 1,
       "ok.csv: the natural frequency 9.99989e-321 Hz is too low for the filter at the sample rate "
       "10000 Hz\n"},
      {{"--freqs", "4000,5000", "ok.csv"}, 1,
       "ok.csv: the natural frequency 5000 Hz is not below half the sample rate (5000 Hz)"},
      {{"-o", "out", "ok.csv", "sub/ok.csv"}, 1,
       "sub/ok.csv: its result out/ok.srs.csv is already that of ok.csv: not analysed"},
  };
  for (const ErrorCase& c : cases) {
    const RunResult r = srs_run(dir, c.args);
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    EXPECT_EQ(r.status, c.status) << line << testutil::describe(r);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << line << "\n" << r.err;
  }
}

// Inputs that would share a result, or be one (the summary file's too), are
// refused before anything is written; the other inputs are analysed.
TEST(SrsEndToEnd, ResultClashes) {
  TempDir dir;
  const std::string rec = csv_record("time,a", 400, 10000, {burst});
  for (const char* name : {"r.txt", "r.csv", "x.txt", "x.srs.csv"}) dir.write(name, rec);
  struct Clash {
    std::vector<std::string> args;
    std::string err;
    const char* untouched;  // a file that must keep its content
  };
  const Clash clashes[] = {
      {{"r.txt", "./r.csv"}, "./r.csv: its result ./r.srs.csv is already that of r.txt: not analysed\n",
       ""},
      {{"r.txt", dir.at("r.csv")},
       dir.at("r.csv") + ": its result " + dir.at("r.srs.csv") + " is already that of r.txt", ""},
      {{"x.txt", "x.srs.csv"}, "x.txt: its result x.srs.csv is the input x.srs.csv: not analysed\n",
       "x.srs.csv"},
      {{"--summary", "x.srs.csv", "x.txt"},
       "x.txt: its result x.srs.csv is the run's summary file: not analysed\n", ""},
  };
  for (const Clash& c : clashes) {
    SCOPED_TRACE(c.args.back());
    std::vector<std::string> args = {"-q", "--freqs", "100"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = srs_run(dir, args);
    EXPECT_EQ(r.status, 1) << testutil::describe(r);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << testutil::describe(r);
    if (*c.untouched != '\0') {
      EXPECT_EQ(dir.read(c.untouched), rec);
    }
  }
}

// Names from a NUL-separated list keep their line ends; a CR-LF list loses
// its CRs.
TEST(SrsEndToEnd, FilesFromNulSeparated) {
  TempDir dir;
  const std::string rec = csv_record("time,a", 300, 10000, {burst});
  dir.write("odd\nname.csv", rec);
  dir.write("b.csv", rec);
  const RunResult r = srs_run(dir, {"-q", "--freqs", "100", "--files-from", "-", "-0"},
                              std::string("odd\nname.csv\0b.csv", 18));
  EXPECT_EQ(r.status, 0) << testutil::describe(r);
  EXPECT_TRUE(dir.exists("odd\nname.srs.csv"));
  EXPECT_TRUE(dir.exists("b.srs.csv"));

  dir.write("list", "b.csv\r\n\r\nodd\r\n");
  const RunResult crlf = srs_run(dir, {"-q", "--freqs", "100", "--files-from", "list"});
  EXPECT_EQ(crlf.status, 1) << testutil::describe(crlf);
  EXPECT_EQ(crlf.err.substr(0, 5), "odd: ") << crlf.err;
}

// A failed file does not stop the others; --summary has a row for each.
TEST(SrsEndToEnd, FilesFromAndSummary) {
  TempDir dir;
  dir.write("a.csv", csv_record("time,x,y", 300, 10000, {burst, pulse}));
  dir.write("b.csv", "nothing here\n");
  const RunResult r =
      srs_run(dir, {"--files-from", "-", "--freqs", "100", "-q", "--summary", "s.csv"},
              "a.csv\nb.csv\n");
  EXPECT_EQ(r.status, 1) << testutil::describe(r);
  EXPECT_EQ(r.out, "");
  const std::string s = dir.read("s.csv");
  EXPECT_EQ(std::count(s.begin(), s.end(), '\n'), 4) << s;
  EXPECT_NE(s.find("\na.csv,x,,300,10000,"), std::string::npos) << s;
  EXPECT_NE(s.find("\nb.csv,,,,,,,,,,,,,,,,,,,,,failed,"), std::string::npos) << s;
  EXPECT_TRUE(dir.exists("a.srs.csv"));
  EXPECT_FALSE(dir.exists("b.srs.csv"));
}

// A 16-bit PCM WAV file of interleaved frames.
std::string wav(const std::vector<std::int16_t>& frames, unsigned channels, unsigned rate) {
  std::string b;
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  auto u16 = [&](unsigned v) {
    b += static_cast<char>(v & 0xff);
    b += static_cast<char>((v >> 8) & 0xff);
  };
  const auto data = static_cast<std::uint32_t>(2 * frames.size());
  b += "RIFF";
  u32(36 + data);
  b += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(channels);
  u32(rate);
  u32(rate * channels * 2);
  u16(channels * 2);
  u16(16);
  b += "data";
  u32(data);
  for (std::int16_t v : frames) u16(static_cast<std::uint16_t>(v));
  return b;
}

// A sound file's channels give the spectra of the same samples as text (in
// full-scale units).
TEST(SrsEndToEnd, SoundFile) {
  if (!QUARN_SOUND) GTEST_SKIP() << "built without sound files";
  TempDir dir;
  std::vector<std::int16_t> frames;
  std::string text;
  for (int i = 0; i < 3000; ++i) {
    const auto a = static_cast<std::int16_t>(std::lround(20000 * std::exp(-i / 300.0) * std::sin(i * 0.2)));
    const auto b = static_cast<std::int16_t>(i % 7 * 100 - 300);
    frames.push_back(a);
    frames.push_back(b);
    char line[64];
    std::snprintf(line, sizeof line, "%.17g %.17g\n", a / 32768.0, b / 32768.0);
    text += line;
  }
  dir.write("s.wav", wav(frames, 2, 8000));
  dir.write("s.txt", text);
  ASSERT_EQ(srs_run(dir, {"--fmax", "700", "s.wav"}).status, 0);
  ASSERT_EQ(srs_run(dir, {"--fmax", "700", "-r", "8000", "-c", "1-2", "-o", "t", "s.txt"}).status, 0);
  const std::string got = dir.read("s.srs.csv");
  EXPECT_EQ(got.substr(0, got.find('\n')), "frequency_hz,channel1,channel2");
  const std::string want = dir.read("t/s.srs.csv");
  EXPECT_EQ(got.substr(got.find('\n')), want.substr(want.find('\n')));
}

// Natural frequencies of a damped period of billions of samples, or of more
// than any integer counts: the residual is not run sample by sample, and the
// run ends at once. A system so slow hardly moves with its base: the peak
// absolute acceleration is at most about 2 w dv (w = 2 pi fn, for damping up
// to critical; dv = 2 tau A / pi = 0.0955 m/s the change of velocity the
// pulse leaves), and the pseudo-velocity at most dv.
TEST(SrsEndToEnd, SlowSystemsEndAtOnce) {
  TempDir dir;
  dir.write("p.csv", csv_record("time,a", 2000, 20000, {pulse}));
  const std::vector<std::string> cases[] = {
      {"--fmin", "1e-9"},
      {"--freqs", "1e-9,3e-200"},
      {"--damping", "0.999999999999"},
      {"--damping", "0.999999999999", "--fmin", "1e-9", "--fmax", "1e-3"},
  };
  for (std::vector<std::string> args : cases) {
    SCOPED_TRACE(args[1]);
    args.insert(args.end(),
                {"--kind", "maximax,residual", "--pv", "--offset", "none", "-q", "p.csv"});
    const RunResult r = srs_run(dir, args);
    ASSERT_EQ(r.status, 0) << testutil::describe(r);
    std::istringstream csv(dir.read("p.srs.csv"));
    std::string line;
    std::getline(csv, line);
    int rows = 0;
    for (; std::getline(csv, line); ++rows) {
      std::vector<double> v;
      std::istringstream fields(line);
      for (std::string f; std::getline(fields, f, ',');) v.push_back(std::strtod(f.c_str(), nullptr));
      ASSERT_EQ(v.size(), 4u) << line;
      for (const double x : v) EXPECT_TRUE(std::isfinite(x)) << line;
      if (v[0] <= 1e-3) {
        EXPECT_LT(v[1], 2 * 2 * M_PI * v[0] * 0.0955) << line;
        EXPECT_LT(v[3], 0.0955) << line;
      }
      if (v[0] == 1e-9 && args[0] == "--damping" && args[2] == "--fmin") {
        // Critically damped, the velocity step dv leaves the absolute
        // acceleration 2 w dv, decaying; the relative displacement peaks
        // at dv / (w e).
        const double dv = 2 * 0.006 * 25 / M_PI, w = 2 * M_PI * 1e-9;
        EXPECT_NEAR(v[1], 2 * w * dv, 1e-3 * 2 * w * dv) << line;
        EXPECT_NEAR(v[3], dv / M_E, 1e-3 * dv) << line;
      }
    }
    EXPECT_GT(rows, 0);
  }
}

#if !defined(QUARN_SANITIZED)
// Under a limit on the address space (set by the shell before the program
// starts): threads that cannot be started leave their work to those that
// did, with the same results; a file whose blocks do not fit fails alone,
// the files after it analysed.
TEST(SrsEndToEnd, LowMemory) {
  TempDir dir;
  dir.write("a.csv", csv_record("time,x,y", 3000, 20000, {burst, pulse}));
  std::string wide;
  for (int i = 0; i < 50; ++i) {
    for (int c = 0; c < 200; ++c) wide += std::to_string((i * c) % 7) + (c < 199 ? "," : "\n");
  }
  dir.write("wide.csv", wide);
  dir.write("c.csv", csv_record("time,z", 500, 20000, {wiggle}));
  ASSERT_EQ(srs_run(dir, {"-q", "-o", "free", "a.csv", "c.csv"}).status, 0);

  const RunResult threads = testutil::run_program(
      {"/bin/sh", "-c", std::string("ulimit -v 60000; exec ") + QUARN_SRS_EXE +
                            " -q -j 16 -o limited a.csv c.csv"},
      dir.path(), "", 60000);
  EXPECT_EQ(threads.status, 0) << testutil::describe(threads);
  EXPECT_EQ(dir.read("limited/a.srs.csv"), dir.read("free/a.srs.csv"));

  const RunResult oom = testutil::run_program(
      {"/bin/sh", "-c", std::string("ulimit -v 100000; exec ") + QUARN_SRS_EXE +
                            " -j 1 -r 20000 -o limited --summary s.csv a.csv wide.csv c.csv"},
      dir.path(), "", 60000);
  EXPECT_EQ(oom.status, 1) << testutil::describe(oom);
  EXPECT_NE(("\n" + oom.err).find("\nwide.csv: out of memory: not analysed\n"), std::string::npos) << oom.err;
  EXPECT_NE(oom.out.find("c.csv: 500 samples"), std::string::npos) << oom.out;
  EXPECT_FALSE(dir.exists("limited/wide.srs.csv"));
  EXPECT_TRUE(dir.exists("limited/c.srs.csv"));
  EXPECT_NE(dir.read("s.csv").find(
                "\nwide.csv,,,,,,,,,,,,,,,,,,,,,failed,wide.csv: out of memory: not analysed\n"),
            std::string::npos)
      << dir.read("s.csv");
}
#endif

TEST(SrsEndToEnd, ShockExample) {
  TempDir dir;
  const RunResult r = srs_run(dir, {"-o", ".", QUARN_EXAMPLES "/shock.txt"});
  ASSERT_EQ(r.status, 0) << testutil::describe(r);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(dir.exists("shock.srs.csv"));
  EXPECT_NE(r.out.find("4000 samples at 20000 Hz"), std::string::npos) << r.out;
}

}  // namespace
