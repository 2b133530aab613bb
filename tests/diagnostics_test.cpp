// Whole runs on inputs that are misread, cut short or not evenly sampled:
// the notes on standard error, the exit status, and a standard output that
// is the dialogue and nothing else.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "testutil.h"

namespace {

using testutil::describe;
using testutil::kAny;
using testutil::Matches;
using testutil::RunResult;
using testutil::TempDir;
using testutil::visible;
namespace say = testutil::say;

// The dialogue of a run whose file opened and whose mean is kept, with every
// number of the summary and of TF left open (the other end-to-end tests pin
// them); the counts are given.
std::string dialogue(long m, long ns, bool fscanf_error = false) {
  // nstages ends as the largest k with 2^k <= m, the stage count handed to ctfourier: m = 1024
  // gives 10, m = 2048 gives 11, and m = 1 gives 0.
  long nstages = 0;
  while ((1L << (nstages + 1)) <= m) ++nstages;
  std::string s = say::banner() + say::reports("in.txt") + say::reading();
  // Only the cases that read no record at all set this flag (a header line, a byte-order mark, an
  // empty or blank file), so that line comes just before the count of samples used.
  if (fscanf_error) s += say::fscanf_error();
  s += say::samples_used(m);
  // With ns of 0 or 1 there is no step to take dt from, so the dt error takes the place of the
  // whole summary block.
  if (ns <= 1) {
    s += say::dt_error();
  } else {
    s += "\n samples= " + std::to_string(ns) + " \n dt = " + kAny + " sec  sr= " + kAny +
         " samples/sec\n\n time span= " + kAny + " sec to " + kAny + " sec\n\n  ave= " + kAny +
         " G    std dev = " + kAny + " G   rms= " + kAny + " G\n kurtosis= " + kAny +
         "\n\n delta f= " + kAny + " Hz";
  }
  // The reorder line takes m - 1, m / 2 and ns, so m = 1024 gives reorder_line(1023, 512, 1024)
  // and ctfourier(1024, 10); run_case always answers the mean prompt with 2, which is why answered
  // is false.
  return s + say::mean_prompt() + say::answered(false) + say::reorder_line(m - 1, m / 2, ns) +
         say::ctfourier(m, nstages) + "\n\n  TF = " + kAny + " sec\n" + say::written() +
         say::closing();
}

// n records "t a", t = k * step written with `decimals` decimals, a = k % 5,
// each line ended by `eol`.
std::string records(long n, double step, int decimals, const char* eol = "\n",
                    const char* sep = " ") {
  std::string text;
  char line[96];
  for (long k = 0; k < n; ++k) {
    // The precision comes from the argument through %.*f, so records(3, 0.5, 1) gives "0.0 0\n0.5
    // 1\n1.0 2\n"; a line longer than the 96-byte buffer would be cut short by snprintf.
    std::snprintf(line, sizeof line, "%.*f%s%ld%s", decimals, static_cast<double>(k) * step, sep,
                  k % 5, eol);
    text += line;
  }
  return text;
}

// One whole run: the input file's text, then the exit status, standard error and dialogue counts
// expected from it.
struct Case {
  const char* what;
  std::string data;
  // 255 is expected exactly where fewer than two records were read, and 0 otherwise.
  int status;
  std::string err;  // all of standard error
  long m, ns;       // the counts of the dialogue
  // Defaulted, so the six-value initialisers in the tables leave it false.
  bool fscanf_error = false;
};

// Each line of standard error is a whole sentence: it ends with a full stop,
// or with a closing mark after one.
void expect_sentences(const std::string& err) {
  std::size_t start = 0;
  // start always holds the index just past the last newline handled, so each pass takes one
  // complete line without its newline.
  for (std::size_t end; (end = err.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string text = err.substr(start, end - start);
    while (!text.empty() && (text.back() == ')' || text.back() == '"')) text.pop_back();
    // Closing marks are stripped first, so a line ending in "accepted)." is judged by its full
    // stop; an empty line fails.
    EXPECT_TRUE(!text.empty() && (text.back() == '.' || text.back() == '!' || text.back() == '?'))
        << "not a whole sentence: " << visible(err.substr(start, end - start));
  }
  // start reaches err.size() only if standard error is empty or ends with a newline, so a last
  // line without one is caught here.
  EXPECT_EQ(start, err.size()) << "an unfinished line: " << visible(err.substr(start));
}

void run_case(const Case& c) {
  SCOPED_TRACE(c.what);
  TempDir dir;
  dir.write("in.txt", c.data);
  // Each case gets a fresh directory; standard input gives the file name, then 2 for the mean
  // prompt, matching answered(false) in dialogue.
  const RunResult r = testutil::run_quarn(dir.path(), "in.txt\n2\n", 60000);
  EXPECT_EQ(r.status, c.status) << describe(r);
  EXPECT_EQ(r.err, c.err) << visible(r.err);
  expect_sentences(r.err);
  // Standard output must be the dialogue alone, so any stray note written there instead of to
  // standard error fails this match.
  EXPECT_TRUE(Matches(r.out, dialogue(c.m, c.ns, c.fscanf_error)));
}

TEST(Diagnostics, CleanRecordsSayNothing) {
  const Case cases[] = {
      {"1024 records, 0.001 s written with 3 decimals", records(1024, 0.001, 3), 0, "", 1024,
       1024},
      {"CR LF line ends and tabs", records(64, 0.5, 1, "\r\n", "\t"), 0, "", 64, 64},
      {"1/48000 s written with six decimals", records(4096, 1.0 / 48000, 6), 0, "", 4096, 4096},
      {"blanks, blank lines, a pair over two lines",
       "  0   1\n\n0.25\n2\n 0.5 3 0.75 4\n", 0, "", 4, 4},
  };
  // Each clean case gives an empty standard error, status 0, and m equal to ns because every count
  // is a power of two.
  for (const Case& c : cases) run_case(c);
}

TEST(Diagnostics, WhereReadingStopped) {
  // 60,000 records of 0.1 ms, a drop-out on line 50,001.
  std::string dropout = records(50000, 1e-4, 4);
  dropout += "5.0000 nan\n" + records(9999, 1e-4, 4);
  // In the commas case only the time 0 is read before ",1", so one record of amplitude 0 gives m =
  // ns = 1 and status 255.
  const Case cases[] = {
      {"a header line", "time accel\n0 1\n1 2\n", 255,
       "quarn: in.txt:1:1: reading stopped at \"time accel\": a word on line 1: header lines "
       "are not allowed.\n"
       "quarn: in.txt: 0 complete records were read before it; nothing after it is read.\n"
       "quarn: in.txt: nothing was analysed: 0 records were read, and a spectrum needs at "
       "least two.\n",
       1, 0, true},
      {"commas between the columns", "0,1\n1,2\n", 255,
       "quarn: in.txt:1:2: reading stopped at \",1\" in place of an amplitude: numbers must be "
       "separated by blanks or tabs, and written with a decimal point.\n"
       "quarn: in.txt: 0 complete records were read before it; the time before it counts as a "
       "record of amplitude 0, and nothing after it is read.\n"
       "quarn: in.txt: nothing was analysed: 1 record was read, and a spectrum needs at least "
       "two.\n",
       1, 1},
      {"semicolons on CR LF lines, the stop on line 3", "0 1\r\n1 2\r\n2;3\r\n", 0,
       "quarn: in.txt:3:2: reading stopped at \";3\" in place of an amplitude: numbers must be "
       "separated by blanks or tabs.\n"
       "quarn: in.txt: 2 complete records were read before it; the time before it counts as a "
       "record of amplitude 0, and nothing after it is read.\n"
       "quarn: in.txt: 3 records read; the first 2 (a power of two) are analysed: 0 to 1 s of "
       "0 to 2 s.\n",
       2, 2},
      {"a drop-out on line 50,001 of a 6 s record", dropout, 0,
       "quarn: in.txt:50001:8: reading stopped at \"nan\" in place of an amplitude: not a "
       "number in the data (nan and inf are not accepted).\n"
       "quarn: in.txt: 50000 complete records were read before it; the time before it counts "
       "as a record of amplitude 0, and nothing after it is read.\n"
       "quarn: in.txt: 50001 records read; the first 32768 (a power of two) are analysed: 0 to "
       "3.2767 s of 0 to 5 s.\n",
       32768, 32768},
      {"-inf as a time, after a tab", "0 1\n1 2\n\t-inf 3\n", 0,
       "quarn: in.txt:3:2: reading stopped at \"-inf 3\": not a number in the data (nan and "
       "inf are not accepted).\n"
       "quarn: in.txt: 2 complete records were read before it; nothing after it is read.\n",
       2, 2},
      {"a comment at the end, control bytes shown escaped",
       "0 1\n1 2\n# \x1b[2J\t\x7f" "0123456789012345\n", 0,
       "quarn: in.txt:3:1: reading stopped at \"# \\x1B[2J\\t\\x7F012345678901...\": comment "
       "lines are not allowed.\n"
       "quarn: in.txt: 2 complete records were read before it; nothing after it is read.\n",
       2, 2},
      {"a byte-order mark before the first time", "\xEF\xBB\xBF" "0 1\n1 2\n", 255,
       "quarn: in.txt:1:1: reading stopped at \"\\xEF\\xBB\\xBF0 1\": the file begins with a "
       "byte-order mark: save it as plain text.\n"
       "quarn: in.txt: 0 complete records were read before it; nothing after it is read.\n"
       "quarn: in.txt: nothing was analysed: 0 records were read, and a spectrum needs at "
       "least two.\n",
       1, 0, true},
      {"a word later on", "0 1\n1 2\n2 3\n3 4\nend of data\n", 0,
       "quarn: in.txt:5:1: reading stopped at \"end of data\": a word in the data: comments "
       "are not allowed.\n"
       "quarn: in.txt: 4 complete records were read before it; nothing after it is read.\n",
       4, 4},
      {"a time without an amplitude at the end", "0 1\n1 2\n2 3\n3\n", 0,
       "quarn: in.txt: the file ends with a time that has no amplitude after it: it counts as a "
       "record of amplitude 0.\n",
       4, 4},
  };
  for (const Case& c : cases) run_case(c);
}

TEST(Diagnostics, NothingAnalysed) {
  // Every case here gives m = 1, so the dialogue has no stages and shows the dt error in place of
  // the summary.
  const Case cases[] = {
      {"an empty file", "", 255,
       "quarn: in.txt: the file is empty.\n"
       "quarn: in.txt: nothing was analysed: 0 records were read, and a spectrum needs at "
       "least two.\n",
       1, 0, true},
      {"white space only", " \r\n\t\n", 255,
       "quarn: in.txt: the file holds only white space.\n"
       "quarn: in.txt: nothing was analysed: 0 records were read, and a spectrum needs at "
       "least two.\n",
       1, 0, true},
      {"one record", "0 5\n", 255,
       "quarn: in.txt: nothing was analysed: 1 record was read, and a spectrum needs at least "
       "two.\n",
       1, 1},
  };
  for (const Case& c : cases) run_case(c);
}

TEST(Diagnostics, HowMuchIsAnalysed) {
  // 262144 is 2^18, the most records that are read, so this file is read and analysed whole.
  const std::string longest = records(262144, 1e-4, 4);
  // 4000 records of 1 ms, amplitude 1 or -1, with a shock of ten records of 100 at
  // 3 s: 100000 of the sum of squares, 102048 in all, lies after the first
  // 2048 records (97.99%, said as 97%).
  std::string shock;
  for (int k = 0; k < 4000; ++k) {
    char line[64];
    // The time is k * 0.001 with three decimals, and the amplitude is chosen by the k ranges
    // below.
    std::snprintf(line, sizeof line, "%.3f %s\n", k * 0.001,
                  k < 2048 ? (k % 2 != 0 ? "1" : "-1") : k >= 3000 && k < 3010 ? "100" : "0");
    shock += line;
  }
  // 1025 records keep 1024, but 1023 records fall back to 512, half the file; the spans end at (m
  // - 1) * 0.001 and (n - 1) * 0.001 s.
  const Case cases[] = {
      {"a shock after the analysed part", shock, 0,
       "quarn: in.txt: 4000 records read; the first 2048 (a power of two) are analysed: 0 to "
       "2.047 s of 0 to 3.999 s.\n"
       "quarn: in.txt: samples 2048 to 3999, not analysed, hold 97% of the record's sum of "
       "squares; for a shock, quarn-srs gives the shock response spectrum of the whole "
       "record.\n",
       2048, 2048},
      {"4000 records", records(4000, 0.001, 3), 0,
       "quarn: in.txt: 4000 records read; the first 2048 (a power of two) are analysed: 0 to "
       "2.047 s of 0 to 3.999 s.\n",
       2048, 2048},
      {"just over a power of two", records(1025, 0.001, 3), 0,
       "quarn: in.txt: 1025 records read; the first 1024 (a power of two) are analysed: 0 to "
       "1.023 s of 0 to 1.024 s.\n",
       1024, 1024},
      {"just under a power of two", records(1023, 0.001, 3), 0,
       "quarn: in.txt: 1023 records read; the first 512 (a power of two) are analysed: 0 to "
       "0.511 s of 0 to 1.022 s.\n",
       512, 512},
      {"262,144 records: all read", longest, 0, "", 262144, 262144},
      {"one record more than can be read", longest + "26.2144 4\n", 0,
       "quarn: in.txt: only the first 262144 records are read; the rest of the file is "
       "ignored.\n",
       262144, 262144},
  };
  for (const Case& c : cases) run_case(c);
}

TEST(Diagnostics, TimeColumnNotEvenlySampled) {
  const Case cases[] = {
      {"three columns read as pairs", "0 1 1\n0.001 2 2\n0.002 3 3\n0.003 4 4\n", 0,
       "quarn: in.txt: 6 records read; the first 4 (a power of two) are analysed: 0 to 0.002 s "
       "of 0 to 4 s.\n"
       "quarn: in.txt:3: the time 0.002 is not greater than the time before it, 2: the times "
       "must increase.\n"
       "quarn: in.txt:1: line 1 holds 3 numbers: the file is read as pairs of time and "
       "amplitude, so a third column is read as a time.\n",
       4, 4},
      {"reversed times", "3 1\n2 2\n1 3\n0 4\n", 0,
       "quarn: in.txt:2: the time 2 is not greater than the time before it, 3: the times must "
       "increase.\n",
       4, 4},
      {"a gap of 0.5 s", "0 1\n0.001 2\n0.002 3\n0.502 4\n", 0,
       "quarn: in.txt:4: a time step of 0.5 s, where the mean step dt is 0.1673333 s: the "
       "times are not evenly spaced, and the spectra take them as if they were.\n",
       4, 4},
      {"a short step", "0 1\n1 2\n1.1 3\n2 4\n3 5\n4 6\n5 7\n6 8\n", 0,
       "quarn: in.txt:3: a time step of 0.1 s, where the mean step dt is 0.8571429 s: the times "
       "are not evenly spaced, and the spectra take them as if they were.\n",
       8, 8},
  };
  for (const Case& c : cases) run_case(c);
}

TEST(Diagnostics, StatisticsThatPrintAsNotANumber) {
  const Case cases[] = {
      {"all amplitudes equal", "0 2\n1 2\n2 2\n3 2\n", 0,
       "quarn: in.txt: all amplitudes are equal: std dev and kurtosis are undefined.\n", 4, 4},
      {"a zero time span", "0 1\n0 2\n0 3\n0 4\n", 0,
       "quarn: in.txt:2: the time 0 is not greater than the time before it, 0: the times must "
       "increase.\n"
       "quarn: in.txt: the first and last times are equal: the time span is 0, so sr and delta "
       "f are infinite.\n",
       4, 4},
      {"an amplitude beyond single precision", "0 0\n1 3.5e38\n", 0,
       "quarn: in.txt: an amplitude is beyond the range of single precision (about 3.4e38): "
       "the statistics are infinite or undefined.\n",
       2, 2},
  };
  for (const Case& c : cases) run_case(c);
}

// The notes and hints the tables above do not pin, each still a sentence.
TEST(Diagnostics, EveryNoteIsASentence) {
  const struct {
    const char* what;
    std::string data;
  } cases[] = {
      {"UTF-16 text", std::string("\xFF\xFE" "0\0 \0" "1\0\n\0", 10)},
      {"a word in the data", "0 1\n1 2\nabc\n"},
      {"a stray mark", "0 1\n1 2\n* 3\n"},
      {"a time beyond the range of numbers", "0 1\n1e309 2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("in.txt", c.data);
    // Neither the exit status nor standard output is checked here; only that standard error is not
    // empty and that each of its lines is a whole sentence.
    const RunResult r = testutil::run_quarn(dir.path(), "in.txt\n2\n");
    EXPECT_FALSE(r.err.empty()) << describe(r);
    expect_sentences(r.err);
  }
}

}  // namespace
