// Whole runs of the program: the console dialogue, the three result files
// and the exit status, byte for byte.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

using testutil::kAny;
using testutil::line;
using testutil::describe;
using testutil::Matches;
using testutil::RunResult;
using testutil::TempDir;
using testutil::visible;
namespace say = testutil::say;

using testutil::kRamp;
using testutil::ramp_spectra;
using testutil::Spectra;

void expect_spectra(const TempDir& dir, const Spectra& want) {
  EXPECT_EQ(visible(dir.read("fft.out")), visible(want.fft));
  EXPECT_EQ(visible(dir.read("psd.out")), visible(want.psd));
  EXPECT_EQ(visible(dir.read("quarn.out")), visible(want.esd));
}

// ---------------------------------------------------------------------------
// The dialogue: how the two answers are read.

TEST(E2eDialogue, AnswersAndMeanRemoval) {
  struct Case {
    const char* typed;
    bool removal;
  };
  const Case kCases[] = {
      {"in.txt\n1\n", true},
      {"in.txt 1\n", true},                 // name and answer on one line
      {"\n\n   \nin.txt\n\n \t\n1\n", true},  // blank lines before either answer
      {"in.txt\n+1\n", true},
      {"in.txt\n01\n", true},
      {"in.txt\n1abc\n", true},
      {"in.txt 1.txt\n", true},  // the name is cut at the blank; the rest answers
      {"in.txt\n2\n", false},
      {"in.txt\n0\n", false},
      {"in.txt\n-1\n", false},
      {"in.txt\n11\n", false},
      {"in.txt\nyes\n", false},
      {"in.txt\n4294967297\n", false},  // does not wrap round to 1
      {"in.txt copy.txt\n", false},
      {"in.txt\n", false},  // end of input at the second prompt
      {"in.txt", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(visible(c.typed));
    TempDir dir;
    dir.write("in.txt", kRamp);
    const RunResult r = testutil::run_quarn(dir.path(), c.typed);
    EXPECT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(visible(r.out), visible(say::banner() + say::reports("in.txt") +
                                      testutil::ramp_analysis(c.removal)));
    expect_spectra(dir, ramp_spectra(c.removal));
  }
}

// The two informational options: text on standard output, status 0, no
// dialogue and no file touched; any other argument is ignored as before.
TEST(E2eOptions, HelpAndVersion) {
  struct Case {
    std::vector<std::string> args;
    const char* starts;  // the first line
  };
  const Case kCases[] = {
      {{"--help"}, "Usage: quarn [--help | --version]\n"},
      {{"--version"}, "quarn 1.0\n"},
      {{"extra", "--help"}, "Usage: quarn"},
      {{"--version", "--help"}, "Usage: quarn"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args.front());
    TempDir dir;
    dir.write("in.txt", kRamp);
    dir.write("quarn.out", "old\r\n");
    std::vector<std::string> argv{QUARN_EXE};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const RunResult r = testutil::run_program(argv, dir.path(), "in.txt\n1\n");
    EXPECT_EQ(r.status, 0) << describe(r);
    EXPECT_EQ(r.out.rfind(c.starts, 0), 0u) << visible(r.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"in.txt", "quarn.out"}));
    EXPECT_EQ(dir.read("quarn.out"), "old\r\n");
  }

  TempDir dir;
  const RunResult help = testutil::run_program({QUARN_EXE, "--help"}, dir.path(), "");
  for (const char* part : {"\"my shock.txt\"", "Mean removal?", "quarn.out", "fft.out", "psd.out",
                           "Exit status: 0", "255", "man quarn"}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  }
  // A help nobody can read is a failure, told on standard error.
  const RunResult unread =
      testutil::run_program({QUARN_EXE, "--help"}, dir.path(), "", 10000, true);
  EXPECT_EQ(unread.status, 1) << describe(unread);
  EXPECT_EQ(unread.err, "quarn: standard output could not be written.\n");

  // Anything else on the command line: the dialogue as always.
  dir.write("in.txt", kRamp);
  const RunResult other = testutil::run_program({QUARN_EXE, "-x", "in.txt"}, dir.path(),
                                                "in.txt\n1\n");
  EXPECT_EQ(other.status, 0) << describe(other);
  EXPECT_EQ(visible(other.out), visible(testutil::ramp_dialogue("in.txt", true)));
}

// The statistics summary, the transform length, TF and the file layout.

struct WholeRun {
  const char* what;
  std::string data;
  std::string dialogue;  // from the first reading message to the closing prompt
  std::string fft, psd, esd;
  int status = 0;  // 255 when no spectrum was computed
};

TEST(E2eRun, SmallRecords) {
  const std::string zero = "0.000000e+000";
  const std::string nothing_written =
      say::tf("0") + say::written() + say::closing();
  const WholeRun kRuns[] = {
      {"one record: m = 1, three empty files",
       "0 5\n",
       say::reading() + say::samples_used(1) + say::dt_error() + say::mean_prompt() +
           say::answered(false) + say::reorder_line(0, 0, 1) + say::ctfourier(1, 0) +
           nothing_written,
       "", "", "", 255},
      {"an empty file: no first record",
       "",
       say::reading() + say::fscanf_error() + say::samples_used(1) + say::dt_error() +
           say::mean_prompt() + say::answered(false) + say::reorder_line(0, 0, 0) +
           say::ctfourier(1, 0) + nothing_written,
       "", "", "", 255},
      {"two records: m = 2, the bin at m/2 is not written",
       "0 3\n0.25 1\n",
       say::reading() + say::samples_used(2) +
           say::summary({2, "0.25", "4.000000e+000", "0", "0.25", "2", "1", "2.236", "41", "4"}) +
           say::mean_prompt() + say::answered(false) + say::reorder_line(1, 1, 2) +
           say::ctfourier(2, 1) + say::tf("0.5") + say::written() + say::closing(),
       line(zero, "2.000000e+000"), line(zero, "1.000000e+000"), line(zero, "5.000000e-001")},
      {"four equal amplitudes: m = 4",
       "0 1\n1 1\n2 1\n3 1\n",
       say::reading() + say::samples_used(4) +
           // a standard deviation of 0 makes the kurtosis infinite
           say::summary({4, "1", "1.000000e+000", "0", "3", "1", "0", "1", kAny, "0.3333"}) +
           say::mean_prompt() + say::answered(false) + say::reorder_line(3, 2, 4) +
           say::ctfourier(4, 2) + say::tf("4") + say::written() + say::closing(),
       line(zero, "1.000000e+000") + line("3.333333e-001", zero),
       line(zero, "3.000000e+000") + line("3.333333e-001", zero),
       line(zero, "1.200000e+001") + line("3.333333e-001", zero)},
      {"a zero time span: df infinite, frequencies 0 * inf then inf",
       "0 1\n0 2\n0 3\n0 4\n",
       say::reading() + say::samples_used(4) +
           say::summary({4, "0", "1.#INF00e+000", "0", "0", "2.5", "1.118", "2.739", "56.64",
                         kAny}) +
           say::mean_prompt() + say::answered(false) + say::reorder_line(3, 2, 4) +
           say::ctfourier(4, 2) + say::tf("0") + say::written() + say::closing(),
       line("-1.#IND00e+000", "2.500000e+000") + line("1.#INF00e+000", "1.414214e+000"),
       line("-1.#IND00e+000", zero) + line("1.#INF00e+000", zero),
       line("-1.#IND00e+000", zero) + line("1.#INF00e+000", zero)},
      {"decreasing times: negative df, a negative zero first frequency",
       "3 1\n2 2\n1 3\n0 4\n",
       say::reading() + say::samples_used(4) +
           say::summary({4, "-1", "-1.000000e+000", "3", "0", "2.5", "1.118", "2.739", "56.64",
                         "-0.3333"}) +
           say::mean_prompt() + say::answered(false) + say::reorder_line(3, 2, 4) +
           say::ctfourier(4, 2) + say::tf("-4") + say::written() + say::closing(),
       line(zero, "2.500000e+000") + line("-3.333333e-001", "1.414214e+000"),
       line(zero, "-1.875000e+001") + line("-3.333333e-001", "-3.000000e+000"),
       line(zero, "7.500000e+001") + line("-3.333333e-001", "1.200000e+001")},
  };
  for (const WholeRun& w : kRuns) {
    SCOPED_TRACE(w.what);
    TempDir dir;
    dir.write("in.txt", w.data);
    const RunResult r = testutil::run_quarn(dir.path(), "in.txt\n2\n");
    EXPECT_EQ(r.status, w.status) << describe(r);
    EXPECT_TRUE(Matches(r.out, say::banner() + say::reports("in.txt") + w.dialogue));
    expect_spectra(dir, {w.fft, w.psd, w.esd});
    // A file that holds lines holds nothing else: 34 bytes each.
    for (const char* f : {"fft.out", "psd.out", "quarn.out"}) {
      EXPECT_EQ(dir.size(f) % 34, 0) << f;
    }
  }
}

// Time text 0, 0.001, ... written by hand from the counter, no float printing.
std::string millis(int i) {
  const std::string d = std::to_string(i);
  return "0." + std::string(3 - d.size(), '0') + d;
}

// Amplitudes 2, 2, 0, 0 repeated: mean 1, rms sqrt 2, standard deviation 1
// and kurtosis 8 over any whole number of periods, so over the kept samples
// and over every record read alike.
const char* square(int i) { return (i % 4) < 2 ? "2" : "0"; }

std::string last_line(const std::string& file) {
  return file.size() >= 34 ? file.substr(file.size() - 34) : std::string();
}

TEST(E2eRun, ThousandRecords) {
  std::string data;
  for (int i = 0; i < 1000; ++i) data += millis(i) + " " + square(i) + "\n";
  TempDir dir;
  dir.write("in.txt", data);
  const RunResult r = testutil::run_quarn(dir.path(), "in.txt\n2\n");
  EXPECT_EQ(r.status, 0) << describe(r);
  EXPECT_EQ(visible(r.out),
            visible(say::banner() + say::reports("in.txt") + say::reading() +
                    say::samples_used(512) +
                    say::summary({512, "0.001", "1.000000e+003", "0", "0.511", "1", "1", "1.414",
                                  "8", "1.957"}) +
                    say::mean_prompt() + say::answered(false) + say::reorder_line(511, 256, 512) +
                    say::ctfourier(512, 9) + say::tf("0.512") + say::written() + say::closing()));

  const std::string fft = dir.read("fft.out");
  const std::string psd = dir.read("psd.out");
  const std::string esd = dir.read("quarn.out");
  for (const std::string* f : {&fft, &psd, &esd}) EXPECT_EQ(f->size(), 256u * 34u);
  const std::string zero = "0.000000e+000";
  EXPECT_EQ(fft.substr(0, 34), line(zero, "1.000000e+000"));
  EXPECT_EQ(psd.substr(0, 34), line(zero, "5.110000e-001"));  // 1 / df, df = 1 / 0.511
  EXPECT_EQ(esd.substr(0, 34), line(zero, "2.616320e-001"));  // times TF = 0.512
  // Line 255 sits at 255 df, with df = 1/tspan (not 1/TF, which would give 498.0).
  for (const std::string* f : {&fft, &psd, &esd}) {
    EXPECT_EQ(last_line(*f).substr(0, 15), "  4.990215e+002");
  }
}

TEST(E2eRun, LongestRecord) {
  // 262144 records and then more whose amplitudes would change every
  // statistic, had the first pass not stopped at 262144.
  std::string data;
  data.reserve(4u << 20);
  for (int i = 0; i < 262144; ++i) data += std::to_string(i) + " " + square(i) + "\n";
  for (int i = 262144; i < 263000; ++i) data += std::to_string(i) + " 1000\n";
  TempDir dir;
  dir.write("in.txt", data);
  const RunResult r = testutil::run_quarn(dir.path(), "in.txt\n2\n", 120000);
  EXPECT_EQ(r.status, 0) << describe(r);
  EXPECT_EQ(visible(r.out),
            visible(say::banner() + say::reports("in.txt") + say::reading() +
                    say::samples_used(262144) +
                    say::summary({262144, "1", "1.000000e+000", "0", "262143", "1", "1", "1.414",
                                  "8", "3.815e-006"}) +
                    say::mean_prompt() + say::answered(false) +
                    say::reorder_line(262143, 131072, 262144) + say::ctfourier(262144, 18) +
                    say::tf("2.621e+005") + say::written() + say::closing()));

  const std::string fft = dir.read("fft.out");
  const std::string psd = dir.read("psd.out");
  const std::string esd = dir.read("quarn.out");
  for (const std::string* f : {&fft, &psd, &esd}) EXPECT_EQ(f->size(), 131072u * 34u);
  const std::string zero = "0.000000e+000";
  EXPECT_EQ(fft.substr(0, 34), line(zero, "1.000000e+000"));
  EXPECT_EQ(psd.substr(0, 34), line(zero, "2.621430e+005"));
  EXPECT_EQ(esd.substr(0, 34), line(zero, "6.871921e+010"));
  for (const std::string* f : {&fft, &psd, &esd}) {
    EXPECT_EQ(last_line(*f).substr(0, 15), "  4.999981e-001");  // 131071 / 262143
  }
}

// True when `f` is a 15-character e-style field: blanks, an optional minus,
// d.dddddd, 'e', a sign and three exponent digits.
bool e_field(const std::string& f) {
  std::size_t i = f.find_first_not_of(' ');
  if (i == std::string::npos || i == 0) return false;
  if (f[i] == '-') ++i;
  const std::string body = f.substr(i);
  if (body.size() != 13) return false;
  for (std::size_t k = 0; k < body.size(); ++k) {
    const char c = body[k];
    const bool ok = k == 1 ? c == '.' : k == 8 ? c == 'e' : k == 9 ? (c == '+' || c == '-')
                                                                    : (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

// The recorded examples: realistic records whose every line must keep the
// layout, with the same frequency column in the three files.
TEST(E2eRun, ExampleRecords) {
  struct Case {
    const char* file;
    long m, nstages;
  };
  for (const Case& c : {Case{"shock.txt", 2048, 11}, Case{"random.txt", 16384, 14}}) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    // A copy: the run writes into its own directory, never beside the examples.
    std::ifstream in(std::string(QUARN_EXAMPLES) + "/" + c.file, std::ios::binary);
    ASSERT_TRUE(in) << c.file;
    dir.write("in.txt", std::string(std::istreambuf_iterator<char>(in), {}));
    const RunResult r = testutil::run_quarn(dir.path(), "in.txt\n1\n");
    EXPECT_EQ(r.status, 0) << describe(r);
    const std::string tail = say::mean_prompt() + say::answered(true) +
                             say::reorder_line(c.m - 1, c.m / 2, c.m) +
                             say::ctfourier(c.m, c.nstages) + "\n\n  TF = ";
    EXPECT_NE(r.out.find(say::samples_used(c.m)), std::string::npos);
    EXPECT_NE(r.out.find(tail), std::string::npos) << visible(r.out);
    EXPECT_EQ(r.out.substr(r.out.size() - say::written().size() - say::closing().size()),
              say::written() + say::closing());

    const std::string fft = dir.read("fft.out");
    const std::string psd = dir.read("psd.out");
    const std::string esd = dir.read("quarn.out");
    const std::size_t lines = static_cast<std::size_t>(c.m / 2);
    ASSERT_EQ(fft.size(), lines * 34);
    ASSERT_EQ(psd.size(), lines * 34);
    ASSERT_EQ(esd.size(), lines * 34);
    int bad = 0;
    for (std::size_t i = 0; i < lines && bad < 5; ++i) {
      for (const std::string* f : {&fft, &psd, &esd}) {
        const std::string l = f->substr(i * 34, 34);
        const bool ok = e_field(l.substr(0, 15)) && l[15] == ' ' && e_field(l.substr(16, 15)) &&
                        l.substr(31) == " \r\n" && l.substr(0, 15) == fft.substr(i * 34, 15);
        if (!ok) {
          ++bad;
          ADD_FAILURE() << "line " << i << ": " << visible(l);
        }
      }
    }
  }
}

// Output piped into a command that has already quit (quarn < answers | head):
// the console is lost, the analysis and its files are not; the run says so
// and fails, since its record, the dialogue, is incomplete.
TEST(E2eRun, ConsoleNobodyReads) {
  TempDir dir;
  std::string record;
  for (int i = 0; i < 4096; ++i) record += std::to_string(i) + "e-4 " + std::to_string(i % 7) + "\n";
  dir.write("in.txt", record);
  const RunResult r = testutil::run_quarn(dir.path(), "in.txt\n1\n", 10000, true);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find("quarn: standard output could not be written: the dialogue is incomplete, "
                       "but the three result files are complete.\n"),
            std::string::npos)
      << r.err;
  for (const char* name : {"quarn.out", "fft.out", "psd.out"}) {
    EXPECT_EQ(dir.size(name), 2048 * 34) << name;
  }
}

// The driver's failure paths are tabled with the other bad-input runs in
// robustness_test.cpp.

}  // namespace
