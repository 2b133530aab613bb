// Logger files through the real program, in a fresh directory with no
// terminal: several channels, names and units from the header, the text
// formats loggers write, the statistics of the estimate (against scipy), and
// batches.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "reference.h"
#include "testutil.h"

namespace {

using testutil::describe;
using testutil::read_file;
using testutil::RunResult;
using testutil::write_file;
using ScratchDir = testutil::TempDir;

// Runs the program under test in dir as its working directory; the Batches test passes the file
// list it reads with --files-from - as input.
RunResult psd_run(const ScratchDir& dir, std::vector<std::string> args,
                  const std::string& input = "") {
  // The executable's path goes in front so that args becomes the whole command line, with the
  // options after it.
  args.insert(args.begin(), QUARN_PSD_EXE);
  return testutil::run_program(args, dir.path(), input, 60000);
}

bool have_scipy() {
  // True only when the system Python exits 0 after importing both modules; its error output is
  // discarded. The scipy comparisons skip otherwise, so a machine without scipy still passes.
  return std::system("/usr/bin/python3 -c 'import scipy.signal, scipy.stats' 2>/dev/null") == 0;
}

// Runs a Python check in dir; it prints the worst relative difference.
double python_worst(const ScratchDir& dir, const std::string& script) {
  // Each call overwrites the previous check.py in dir, so one directory serves every case in a
  // loop.
  write_file(dir.at("check.py"), script);
  // A longer time limit than psd_run's, since the script runs welch four times on 20000 rows.
  const RunResult py = testutil::run_program({"/usr/bin/python3", "check.py"}, dir.path(), "", 120000);
  EXPECT_EQ(py.status, 0) << describe(py);
  // A failed script gives 1.0, which fails the caller's bound of 1e-9 without calling std::stod on
  // output that may hold no number.
  return py.status == 0 ? std::stod(py.out) : 1.0;
}

// A 4-channel logger file at 2000 Hz: a header with units, a time column.
std::string logger_file(std::size_t rows) {
  // Four values per row: channel k of row i uses x[4 * i + k]. Accel Z adds x[4 * i] to its own
  // value, so it is correlated with Accel X.
  const std::vector<double> x = reference::record(rows * 4);
  std::string s = "Time (s),Accel X (g),Accel Y (g),Accel Z (g),Strain (ue)\n";
  // Five %.17g numbers of at most 24 characters each, four commas and a line feed come to 129
  // characters, within the buffer.
  char b[160];
  for (std::size_t i = 0; i < rows; ++i) {
    // Times are i / 2000 printed to 17 digits, so the program finds the rate of 2000 Hz from the
    // time column.
    std::snprintf(b, sizeof b, "%.17g,%.17g,%.17g,%.17g,%.17g\n", static_cast<double>(i) / 2000.0,
                  x[4 * i], 3 * x[4 * i + 1], x[4 * i + 2] + x[4 * i], 100 * x[4 * i + 3]);
    s += b;
  }
  return s;
}

// Every channel against scipy.signal.welch of its own column; the median,
// the overlap rounding and the confidence bounds from scipy.stats.chi2 with
// the degrees of freedom worked out from the window in numpy.
TEST(Logger, EveryChannelAgreesWithScipy) {
  if (!have_scipy()) GTEST_SKIP() << "no scipy for /usr/bin/python3";
  ScratchDir dir;
  write_file(dir.at("log.csv"), logger_file(20000));
  struct Case {
    std::vector<std::string> args;
    const char* call;  // scipy's welch arguments
    std::size_t n, noverlap;
    const char* average;
    const char* window;
  };
  // With no --overlap the overlap is half the segment: 1024 gives 512 and 512 gives 256. 0.29 of
  // 100 gives 29 and 0.75 of 1000 gives 750; each is checked in the "(29 samples)" style fragment
  // below.
  const Case cases[] = {
      {{"--nperseg", "1024", "--confidence", "0.9"}, "nperseg=1024, noverlap=512", 1024, 512, "mean", "hann"},
      {{"--nperseg", "100", "--overlap", "0.29", "--confidence", "0.95"},
       "nperseg=100, noverlap=29", 100, 29, "mean", "hann"},
      {{"--nperseg", "1000", "--window", "blackman", "--overlap", "0.75", "--average", "median"},
       "nperseg=1000, noverlap=750", 1000, 750, "median", "blackman"},
      {{"--nperseg", "512", "--average", "median"}, "nperseg=512, noverlap=256", 512, 256, "median", "hann"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    std::vector<std::string> args = c.args;
    args.push_back("log.csv");
    const RunResult r = psd_run(dir, args);
    ASSERT_EQ(r.status, 0) << describe(r);
    EXPECT_NE(r.out.find("log.csv: Strain (ue): 20000 samples, rate 2000 Hz, "), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("(" + std::to_string(c.noverlap) + " samples)"), std::string::npos) << r.out;
    // Bounds are recognised only when --confidence is the last pair of arguments, as in the first
    // two cases. Otherwise P is written as 0 and unused.
    const bool bounds = c.args.size() > 2 && c.args[c.args.size() - 2] == "--confidence";
    const std::string p = bounds ? c.args.back() : "0";
    // The script takes the rate from the first and last times: 19999 intervals over 9.9995 s gives
    // 2000 Hz.
    std::string py =
        "import numpy as np, scipy.signal as s, scipy.stats as st, csv\n"
        "d = np.loadtxt('log.csv', delimiter=',', skiprows=1)\n"
        "fs = (len(d) - 1) / (d[-1, 0] - d[0, 0])\n"
        "r = np.loadtxt('log.psd.csv', delimiter=',', skiprows=1)\n"
        "head = open('log.psd.csv').readline().strip().split(',')\n"
        "names = ['Accel X (g)', 'Accel Y (g)', 'Accel Z (g)', 'Strain (ue)']\n";
    py += std::string("bounds = ") + (bounds ? "True" : "False") + "\n";
    py += "P = " + p + "\n";
    py += "n, step = " + std::to_string(c.n) + ", " + std::to_string(c.n - c.noverlap) + "\n";
    py += std::string("win = '") + c.window + "'\n";
    py += std::string("average = '") + c.average + "'\n";
    py += "call = dict(" + std::string(c.call) + ")\n";
    // K counts whole segments: for n = 1024 and step 512, (20000 - 1024) // 512 + 1 = 38. nu is
    // the equivalent degrees of freedom, reduced by the window's correlation rho between
    // overlapping segments. The 0 Hz line, and the Nyquist line when n is even, get half of nu.
    // Lines below 1e-12 of the peak are masked, so near-zero powers cannot inflate the ratios.
    py +=
        "want = ['frequency_hz'] + sum([[m, m + '_lower', m + '_upper'] if bounds else [m]"
        " for m in names], [])\n"
        "assert head == want, head\n"
        "w = s.get_window(win, n)\n"
        "K = (len(d) - n) // step + 1\n"
        "rho = [np.sum(w[:n - m * step] * w[m * step:]) / np.sum(w * w) if m * step < n else 0"
        " for m in range(1, K)]\n"
        "nu = 2 * K / (1 + 2 * sum((1 - m / K) * rho[m - 1] ** 2 for m in range(1, K)))\n"
        "prm = list(csv.DictReader(open('log.psd.params.csv')))\n"
        "assert [q['channel'] for q in prm] == names\n"
        "assert [q['unit'] for q in prm] == ['g', 'g', 'g', 'ue']\n"
        "assert all(int(q['segments']) == K and int(q['noverlap']) == n - step"
        " and q['average'] == average for q in prm)\n"
        "worst = abs(float(prm[0]['dof']) / nu - 1)\n"
        "cols = 3 if bounds else 1\n"
        "roles = [' '.join('%d:%s' % (2 + cols * c + k, r) for k, r in"
        " enumerate(['value', 'lower', 'upper'][:cols])) for c in range(4)]\n"
        "assert [q['columns'] for q in prm] == roles, [q['columns'] for q in prm]\n"
        "for c in range(4):\n"
        "    f, pw = s.welch(d[:, c + 1], fs, window=win, average=average, **call)\n"
        "    got = r[:, 1 + cols * c]\n"
        "    m = pw > 1e-12 * pw.max()\n"
        "    worst = max(worst, np.max(np.abs(got[m] / pw[m] - 1)))\n"
        "    if bounds:\n"
        "        dof = np.full(len(f), nu); dof[0] /= 2\n"
        "        if n % 2 == 0: dof[-1] /= 2\n"
        "        lo = dof * pw / st.chi2.ppf((1 + P) / 2, dof)\n"
        "        hi = dof * pw / st.chi2.ppf((1 - P) / 2, dof)\n"
        "        worst = max(worst, np.max(np.abs(r[m, 2 + cols * c] / lo[m] - 1)),"
        " np.max(np.abs(r[m, 3 + cols * c] / hi[m] - 1)))\n"
        "print(worst)\n";
    // The worst relative difference covers the dof and every channel's estimate, and the bounds
    // when requested.
    EXPECT_LT(python_worst(dir, py), 1e-9);
  }
}

// What each text format reads as: the summary's samples and rate, the result
// file's first line; or the message and the status.
TEST(Logger, TextFormats) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> args;
    int status;
    // An empty string gives one empty fragment, which std::string::find always matches.
    const char* out;   // fragments of standard output, separated by |
    const char* err;   // a fragment of standard error
    const char* head;  // the result's first line, "" when none is written
  };
  // Rates follow from the time steps: 125 microseconds gives 8000 Hz, and 0.5 with --time-unit ms
  // gives 2000 Hz. Failing cases expect status 1, the line number in the message and no result
  // file.
  const Case cases[] = {
      {"decimal comma without the option", "0;0,52\n1;0,61\n2;-0,33\n3;0,12\n", {}, 1, "",
       "in.csv:1: a comma between digits", ""},
      {"decimal comma", "t;a\n0;0,52\n1;0,61\n2;-0,33\n3;0,12\n", {"--decimal-comma"}, 0,
       "in.csv: 4 samples, rate 1 Hz,", "", "frequency_hz,psd"},
      {"quoted fields", "\"t\",\"a,b\",\"c\"\n\"0.0\",\"0.5\",\"1\"\n\"0.1\",\"0.7\",\"2\"\n"
       "\"0.2\",\"0.1\",\"1\"\n", {}, 0, "in.csv: a,b: 3 samples, rate 10 Hz,", "",
       "frequency_hz,\"a,b\",c"},
      {"quoted, rate for the channels", "\"0.1\",\"0.5\"\n\"0.2\",\"0.7\"\n\"0.3\",\"0.1\"\n",
       {"-c", "2", "--rate", "5000"}, 0, "in.csv: 3 samples, rate 5000 Hz,", "", "frequency_hz,psd"},
      {"date-times", "Time,A\n2026-03-01T12:00:00.000000,1\n2026-03-01 12:00:00.000125Z,2\n"
       "2026-03-01T12:00:00.000250,1.5\n2026-03-01T12:00:00.000375,0.5\n", {}, 0,
       "in.csv: 4 samples, rate 8000 Hz,", "", "frequency_hz,psd"},
      {"times in milliseconds", "0 1\n0.5 2\n1 1.5\n1.5 0.5\n", {"--time-unit", "ms"}, 0,
       "in.csv: 4 samples, rate 2000 Hz,", "", "frequency_hz,psd"},
      {"a time column ignored for --rate", "t,a,b\n0,1,2\n9,2,1\n10,1.5,3\n", {"--rate", "100"}, 0,
       "in.csv: b: 3 samples, rate 100 Hz,|, time column ignored for --rate\n", "",
       "frequency_hz,a,b"},
      {"byte-order mark", "\xEF\xBB\xBF" "0,1\n1,2\n2,3\n3,1\n", {}, 0,
       "in.csv: 4 samples, rate 1 Hz,", "in.csv: a byte-order mark began the file: skipped\n",
       "frequency_hz,psd"},
      {"a bad line", "0,1\n1,2\n2,ERR\n3,1\n4,2\n", {}, 1, "",
       "in.csv:3: column 2: not a number: \"ERR\"\n", ""},
      {"a bad line skipped", "0,1\n1,2\n2,ERR\n3,1\n4,2\n", {"--skip-bad-lines"}, 0,
       "in.csv: 4 samples,|, 1 bad line skipped (the first: 3: column 2: not a number: \"ERR\")",
       "",
       "frequency_hz,psd"},
      {"a row with more fields", "0,1\n1,2\n2,3,4\n3,1\n", {}, 1, "", "in.csv:3:", ""},
      {"beyond the double range", "0 1\n1 1e400\n2 3\n", {}, 1, "", "in.csv:2: column 2:", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_file(dir.at("in.csv"), c.text);
    std::vector<std::string> args = c.args;
    args.push_back("in.csv");
    const RunResult r = psd_run(dir, args);
    EXPECT_EQ(r.status, c.status) << describe(r);
    const std::string out = c.out;
    // find returns npos when no bar is left, and min turns that into out.size(). The step to bar +
    // 1 then passes the end and stops the loop after the last fragment.
    for (std::size_t at = 0, bar; at <= out.size(); at = bar + 1) {
      bar = std::min(out.find('|', at), out.size());
      EXPECT_NE(r.out.find(out.substr(at, bar - at)), std::string::npos) << describe(r);
    }
    // A case with an empty err always passes this check, since find("") is 0.
    EXPECT_NE(r.err.find(c.err), std::string::npos) << describe(r);
    const std::string result = dir.at("in.psd.csv");
    // An empty head means the run must leave no result file at all.
    if (*c.head == '\0') {
      EXPECT_FALSE(testutil::file_exists(result));
    } else {
      const std::string text = read_file(result);
      EXPECT_EQ(text.substr(0, text.find('\n')), c.head);
    }
  }
}

// Channels picked by number, range and header name; scales and units.
TEST(Logger, ChannelsScalesAndUnits) {
  ScratchDir dir;
  write_file(dir.at("log.csv"), logger_file(400));
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* head;  // the result's first line
    const char* out;   // a fragment of standard output
  };
  // Column 1 is the time column, so "1,2-3" gives Accel X and Accel Y. Picking the time column and
  // one channel leaves a single result column named psd. An unknown header name and a repeated
  // column are refused with status 1.
  const Case cases[] = {
      {{"-c", "1,2-3"}, 0, "frequency_hz,Accel X (g),Accel Y (g)", "log.csv: Accel Y (g): 400"},
      {{"-c", "Time (s),Accel Z (g)"}, 0, "frequency_hz,psd", "log.csv: 400 samples"},
      {{"-c", "3,5", "--rate", "2000"}, 0, "frequency_hz,Accel Y (g),Strain (ue)", " ue\n"},
      {{"-c", "1,5", "--scale", "5:1e-6", "--units", "strain"}, 0, "frequency_hz,psd",
       " strain\n"},
      {{"-c", "1,Accel Q (g)"}, 1, "", ""},
      {{"-c", "1,1"}, 1, "", ""},
  };
  std::string first_rms;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--nperseg", "128", "log.csv"});
    // The previous case's result is removed first. Otherwise a refused run would find the earlier
    // file and fail the file_exists check wrongly.
    std::filesystem::remove(dir.at("log.psd.csv"));
    const RunResult r = psd_run(dir, args);
    EXPECT_EQ(r.status, c.status) << describe(r);
    if (c.status != 0) {
      EXPECT_FALSE(testutil::file_exists(dir.at("log.psd.csv")));
      continue;
    }
    const std::string text = read_file(dir.at("log.psd.csv"));
    EXPECT_EQ(text.substr(0, text.find('\n')), c.head);
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
  }
  // The scale multiplies the amplitude: the rms by the same factor.
  const RunResult plain = psd_run(dir, {"-q", "-c", "1,5", "--nperseg", "128", "--summary",
                                        "a.csv", "log.csv"});
  const RunResult scaled = psd_run(dir, {"-q", "-c", "1,5", "--nperseg", "128", "--scale", "0.5",
                                         "--summary", "b.csv", "log.csv"});
  ASSERT_EQ(plain.status, 0);
  ASSERT_EQ(scaled.status, 0);
  // After 13 commas the first data row reaches its 14th field, rms in the summary layout that the
  // Batches test spells out. Here that row is the only channel, Strain.
  auto rms = [&](const char* name) {
    const std::string t = read_file(dir.at(name));
    const std::string row = t.substr(t.find('\n') + 1);
    std::size_t at = 0;
    for (int i = 0; i < 13; ++i) at = row.find(',', at) + 1;
    return std::stod(row.substr(at));
  };
  // A scale of 0.5 multiplies every sample, so the rms halves as well.
  EXPECT_NEAR(rms("b.csv"), 0.5 * rms("a.csv"), 1e-12 * rms("a.csv"));
}

// Batches: names from a NUL-separated list (one with a line feed in it,
// shown escaped), the summary file, and inputs that would share a result or
// be one, refused before anything is written.
TEST(Logger, Batches) {
  ScratchDir dir;
  const std::string rec = logger_file(300);
  write_file(dir.at("a.csv"), rec);
  write_file(dir.at("odd\nname.csv"), rec);
  write_file(dir.at("bad.csv"), "0,1\n1,x\n");
  // The explicit length keeps the embedded NUL separators, which a plain C string would stop at.
  const RunResult r = psd_run(dir, {"--nperseg", "64", "--band", "10:100", "--summary", "sum.csv",
                                    "--files-from", "-", "-0"},
                              std::string("a.csv\0odd\nname.csv\0bad.csv\0", 28));
  // Status 1 comes from bad.csv alone: the other files are still processed and get their results.
  EXPECT_EQ(r.status, 1) << describe(r);
  EXPECT_NE(r.out.find("\nodd\\nname.csv: Accel X (g): 300 samples"), std::string::npos) << r.out;
  EXPECT_TRUE(testutil::file_exists(dir.at("odd\nname.psd.csv")));
  const std::string sum = read_file(dir.at("sum.csv"));
  EXPECT_EQ(sum.substr(0, sum.find('\n')),
            "file,channel,unit,samples,rate_hz,window,nperseg,overlap,noverlap,segments,dof,df_hz,"
            "average,rms,rms_10_100_hz,status,message");
  // The name holding a line feed is quoted in the summary. With 300 rows, nperseg 64 and noverlap
  // 32, there are (300 - 64) / 32 + 1 = 8 segments.
  EXPECT_NE(sum.find("\n\"odd\nname.csv\",Strain (ue),ue,300,2000,hann,64,0.5,32,8,"),
            std::string::npos)
      << sum;
  // A failed file gets empty figures, status failed, and its message quoted with its inner quotes
  // doubled.
  EXPECT_NE(sum.find("\nbad.csv,,,,,,,,,,,,,,,failed,\"bad.csv:2: column 2: not a number: "
                     "\"\"x\"\"\"\n"),
            std::string::npos)
      << sum;

  struct Clash {
    std::vector<std::string> args;
    const char* err;
    const char* untouched;  // a file that must keep its content
  };
  write_file(dir.at("r.txt"), rec);
  write_file(dir.at("r.csv"), rec);
  write_file(dir.at("x.txt"), rec);
  write_file(dir.at("x.psd.csv"), rec);
  // ./r.csv and the absolute path of r.csv both give r.psd.csv, the result of r.txt. x.txt's
  // result would overwrite the input x.psd.csv, and the summary file may not be a result either.
  const Clash clashes[] = {
      {{"r.txt", "./r.csv"}, "./r.csv: its result ./r.psd.csv is already that of r.txt", ""},
      {{"r.txt", dir.at("r.csv")}, "its result", ""},
      {{"x.txt", "x.psd.csv"}, "x.txt: its result x.psd.csv is the input x.psd.csv", "x.psd.csv"},
      {{"--summary", "x.psd.csv", "x.txt"}, "x.txt: its result x.psd.csv is the run's summary file",
       ""},
  };
  for (const Clash& c : clashes) {
    SCOPED_TRACE(c.args.back());
    std::vector<std::string> args = {"-q", "--nperseg", "64", "-j", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult cr = psd_run(dir, args);
    EXPECT_EQ(cr.status, 1) << describe(cr);
    EXPECT_NE(cr.err.find(c.err), std::string::npos) << describe(cr);
    // Only the case naming a file checks that its content survived the refusal.
    if (*c.untouched != '\0') {
      EXPECT_EQ(read_file(dir.at(c.untouched)), rec);
    }
  }
}

// Requests that cannot give an estimate, refused with the option named.
TEST(Logger, Refusals) {
  ScratchDir dir;
  write_file(dir.at("log.csv"), logger_file(300));
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* err;
  };
  // Option errors end with status 2. The band beyond the Nyquist frequency (1000 Hz for this 2000
  // Hz record) gives status 1, since the rate is known only after the file is read.
  const Case cases[] = {
      {{"--nperseg", "1", "log.csv"}, 2, "--nperseg 1: the hann window of so few samples is all zero"},
      {{"--df", "3000", "log.csv"}, 2, "log.csv: --df 3000: segments of 1 sample, whose hann window is all zero"},
      {{"--band", "20:5000", "log.csv"}, 1,
       "log.csv: --band 20:5000 reaches beyond the Nyquist frequency, 1000 Hz"},
      {{"--confidence", "1", "log.csv"}, 2, "--confidence 1: must be more than 0 and less than 1"},
      {{"--average", "mode", "log.csv"}, 2, "--average mode: must be mean or median"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    const RunResult r = psd_run(dir, c.args);
    EXPECT_EQ(r.status, c.status) << describe(r);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << describe(r);
    // No refusal may leave a result file behind.
    EXPECT_FALSE(testutil::file_exists(dir.at("log.psd.csv")));
  }
}

// A standard output that cannot be written is a failure, whatever was to go
// there.
TEST(Logger, StandardOutputFull) {
  ScratchDir dir;
  write_file(dir.at("log.csv"), logger_file(300));
  for (const char* what : {"--help", "--version", "log.csv"}) {
    SCOPED_TRACE(what);
    // The shell sends standard output to /dev/full, where every write fails with ENOSPC. Standard
    // error goes to err.txt in the scratch directory.
    const std::string cmd = std::string(QUARN_PSD_EXE) + " " + what + " > /dev/full 2> err.txt";
    const RunResult r = testutil::run_program({"/bin/sh", "-c", cmd}, dir.path(), "", 60000);
    EXPECT_EQ(r.status, 1) << describe(r);
    EXPECT_NE(read_file(dir.at("err.txt")).find("quarn-psd: standard output: cannot write: No space left on device\n"), std::string::npos);
  }
}

// Input names of 241 to 247 characters: the temporary names beside the
// results must not make them too long.
TEST(Logger, LongNames) {
  ScratchDir dir;
  const std::string rec = logger_file(100);
  // The result names are 4 characters longer, 245 to 251, just below the usual 255-byte limit on
  // one name. Any temporary name beside them must stay within that limit too.
  for (std::size_t len = 241; len <= 247; ++len) {
    const std::string name = std::string(len - 4, 'n') + ".csv";
    write_file(dir.at(name), rec);
    const RunResult r = psd_run(dir, {"-q", "--nperseg", "32", name});
    EXPECT_EQ(r.status, 0) << len << describe(r);
  }
}

}  // namespace
