// quarn-plot as a test engineer runs it for a report: PSD files of a record
// shaped to a test profile, checked against that profile, in each format.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "report_fixture.h"
#include "report_page.h"

namespace {

using plottest::lines_of;
using plottest::PlotReport;
using testutil::file_exists;
using testutil::read_file;
using testutil::run_program;
using testutil::RunResult;
using testutil::TempDir;
using testutil::write_file;

TEST_F(PlotReport, CheckPassesWithinToleranceAndFailsSixDecibelsStrong) {
  // 4 Hz lines from 20 to 1000 Hz: 246 in the profile's band.
  const std::string pass = "run1.psd.csv: pass: 100.0% of 246 lines from 20 to 1000 Hz within -3/+3 dB; lowest ";
  const std::string fail =
      "run2.psd.csv: FAIL: 0.0% of 246 lines from 20 to 1000 Hz within -3/+3 dB (246 above, by "
      "up to ";
  struct Case {
    std::vector<std::string> files;
    int status;
    std::vector<std::string> starts;  // each verdict line's beginning
    std::vector<std::string> rms;     // and the end of its rms part
  };
  const Case cases[] = {
      {{"run1.psd.csv"}, 0, {pass}, {"(0.00 dB, 1 dB allowed)"}},
      {{"run2.psd.csv"}, 1, {fail}, {"(+6.02 dB, 1 dB allowed)"}},
      {{"run1.psd.csv", "run2.psd.csv"}, 1, {pass, fail},
       {"(0.00 dB, 1 dB allowed)", "(+6.02 dB, 1 dB allowed)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.back());
    std::vector<std::string> args = {"--profile", "profile.txt", "--check"};
    args.insert(args.end(), c.files.begin(), c.files.end());
    args.push_back("report.svg");
    const RunResult r = plot(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(plottest::page_error(read_file(dir_->at("report.svg"))), "");
    const std::vector<std::string> out = lines_of(r.out);
    ASSERT_EQ(out.size(), c.files.size() + 2) << r.out;
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      EXPECT_EQ(out[i].rfind(c.starts[i], 0), 0u) << out[i];
      // The rms against the profile's 4.634 (worked out in the profile tests).
      EXPECT_NE(out[i].find(" against 4.634 " + c.rms[i]), std::string::npos) << out[i];
      EXPECT_EQ(out[i].substr(out[i].size() - c.rms[i].size()), c.rms[i]);
    }
    EXPECT_EQ(out[out.size() - 2], "quarn-plot: wrote report.svg (PSD of " + std::to_string(c.files.size()) +
                                       (c.files.size() == 1 ? " record" : " records") +
                                       " against profile.txt)");
    EXPECT_EQ(out.back(), std::to_string(c.status == 0 ? c.files.size() : c.files.size() - 1) + " of " +
                              std::to_string(c.files.size()) + " records pass");
  }

  // Without --check the verdict is the same and the status says only that
  // the page was written; a wider tolerance passes the strong record's lines.
  RunResult r = plot({"--profile", "profile.txt", "run2.psd.csv", "report.svg"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind(fail, 0), 0u) << r.out;
  r = plot({"--profile", "profile.txt", "--check", "--tolerance", "-3:+9", "--rms-tolerance", "6.1",
            "run2.psd.csv", "report.svg"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.rfind("run2.psd.csv: pass: 100.0% of 246 lines from 20 to 1000 Hz within -3/+9 dB", 0), 0u)
      << r.out;
  EXPECT_EQ(plottest::page_error(read_file(dir_->at("report.svg"))), "");
}

TEST_F(PlotReport, ErrorsNameTheFileAndLeaveThePictureAlone) {
  write_file(dir_->at("empty.csv"), "frequency_hz,psd\n");
  write_file(dir_->at("bad.csv"), "frequency_hz,psd\n0,1\n4,2\n8;x\n");
  write_file(dir_->at("unordered.csv"), "frequency_hz,psd\n0,1\n4,2\n4,3\n");
  write_file(dir_->at("short.csv"), "frequency_hz,psd\n0,1\n4\n");
  write_file(dir_->at("falling.txt"), "# f psd\n20 0.01\n10 0.02\n");
  write_file(dir_->at("zero.txt"), "20 0.01\n2000 0\n");
  write_file(dir_->at("single.txt"), "hz psd\n20 0.01\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* err;
  };
  const Case cases[] = {
      {{"empty.csv"}, 1, "quarn-plot: empty.csv: no lines of numbers\n"},
      {{"run1.psd.csv", "bad.csv"}, 1,
       "quarn-plot: bad.csv:4: column 2: not a number: \"x\"\n"},
      {{"short.csv"}, 1,
       "quarn-plot: short.csv:3: column 2: the line ends before this column: \"4\"\n"},
      {{"unordered.csv"}, 1,
       "quarn-plot: unordered.csv:4: the frequencies must increase from one line to the next\n"},
      {{"missing.csv"}, 1, "quarn-plot: missing.csv: No such file or directory\n"},
      {{"--profile", "falling.txt", "run1.psd.csv"}, 1,
       "quarn-plot: falling.txt:3: the frequencies must increase from one breakpoint "
       "to the next\n"},
      {{"--profile", "zero.txt", "run1.psd.csv"}, 1,
       "quarn-plot: zero.txt:2: the PSD must be positive: a log-log profile has no "
       "zero level\n"},
      {{"--profile", "single.txt", "run1.psd.csv"}, 1,
       "quarn-plot: single.txt: a profile needs at least two breakpoints\n"},
      {{"--check", "run1.psd.csv"}, 2,
       "quarn-plot: --check needs a --profile to check against\n"
       "Try 'quarn-plot --help' for more information.\n"},
      {{"--profile", "profile.txt", "--tolerance", "3:6", "run1.psd.csv"}, 2,
       "quarn-plot: --tolerance 3:6: the limit below must be 0 or less and the limit above 0 or "
       "more, such as -3:+6\nTry 'quarn-plot --help' for more information.\n"},
      {{"--size", "300x200", "run1.psd.csv"}, 2,
       "quarn-plot: --size 300x200: must be WIDTHxHEIGHT in pixels, from 480x320 to 10000x10000\n"
       "Try 'quarn-plot --help' for more information.\n"},
      {{"--fmin", "100", "--fmax", "100", "run1.psd.csv"}, 2,
       "quarn-plot: --fmin must be lower than --fmax\nTry 'quarn-plot --help' for more information.\n"},
      {{"-o", "report.jpg", "run1.psd.csv"}, 2,
       "quarn-plot: report.jpg: the output name must end in .svg, .png or .pdf\n"
       "Try 'quarn-plot --help' for more information.\n"},
      {{"--bogus", "run1.psd.csv"}, 2,
       "quarn-plot: unrecognized option '--bogus'\n"
       "Try 'quarn-plot --help' for more information.\n"},
  };
  write_file(dir_->at("spectra.svg"), "an earlier picture");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const RunResult r = plot(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(read_file(dir_->at("spectra.svg")), "an earlier picture");
    EXPECT_FALSE(file_exists(dir_->at("spectra.svg.tmp")));
  }
}

}  // namespace
