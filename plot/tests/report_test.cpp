// quarn-plot as a test engineer runs it for a report: PSD files of a record
// shaped to a test profile, checked against that profile, in each format.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "report_page.h"
#include "testutil.h"
#include "xml_reader.h"

namespace {

using testutil::file_exists;
using testutil::read_file;
using testutil::run_program;
using testutil::RunResult;
using testutil::TempDir;
using testutil::write_file;

// Splits on '\n' and drops the line ends. "a\nb\n" gives {"a", "b"} with no empty last line, text
// with no final newline keeps its last part, and empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t eol = text.find('\n', at);
    out.push_back(text.substr(at, eol - at));
    // When no newline is left, eol is npos, the substr above took the rest, and the loop ends.
    at = eol == std::string::npos ? text.size() : eol + 1;
  }
  return out;
}

// The record of the tests, made once: run1 shaped to profile.txt, run2 the
// same 6 dB too strong, and their PSD files.
class PlotReport : public testing::Test {
 protected:
  // Runs once for the whole suite: the Python script writes run1.txt and run2.txt, then the PSD
  // program with 1024-sample segments writes the .psd.csv files the tests plot. Without python3,
  // dir_ stays null and SetUp turns that into a skip.
  static void SetUpTestSuite() {
    if (!file_exists("/usr/bin/python3")) return;
    dir_ = new TempDir;
    const RunResult m = run_program({"/usr/bin/python3", PLOT_SHAPED_RECORD, dir_->path()},
                                    dir_->path(), "", 120000);
    const RunResult p = run_program({QUARN_PSD_EXE, "--nperseg", "1024", "run1.txt", "run2.txt"},
                                    dir_->path(), "", 120000);
    // Both runs must succeed. why_ keeps the script's error output and the PSD program's output
    // for the messages in SetUp.
    made_ = m.status == 0 && p.status == 0;
    why_ = m.err + p.out + p.err;
  }
  static void TearDownTestSuite() {
    // The pointer is reset after delete, so a later check sees no directory.
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (dir_ == nullptr) GTEST_SKIP() << "/usr/bin/python3 is not installed";
    // Python reports a failed import with "No module named", so a failure of that kind skips the
    // test as missing numpy or scipy rather than failing it.
    if (!made_ && why_.find("No module named") != std::string::npos) {
      GTEST_SKIP() << "numpy or scipy is missing: " << why_;
    }
    // Any other failure to make the record fails every test with the collected output.
    ASSERT_TRUE(made_) << why_;
  }
  // args is taken by value so the program's path can be put in front. Each run is in the suite's
  // directory with a 60-second limit.
  static RunResult plot(std::vector<std::string> args) {
    args.insert(args.begin(), QUARN_PLOT_EXE);
    return run_program(args, dir_->path(), "", 60000);
  }
  // Runs check_screenshot.py on a PNG of the report page: its size, the
  // panel's frame (from the SVG page of the same run), the first record's
  // blue and, when given, other colours.
  static RunResult check_png(const std::string& png, const std::string& svg, int width, int height,
                             const std::vector<std::string>& colours) {
    // A PNG has no frame to read, so the SVG of the same options gives the rectangle. page_error
    // must be empty, and the height check ties that SVG to the expected size.
    EXPECT_EQ(plottest::page_error(read_file(svg)), "");
    const plottest::PageFrame f = plottest::page_frame(read_file(svg));
    EXPECT_EQ(f.height, height);
    std::vector<std::string> argv = {"/usr/bin/python3", PLOT_SCREENSHOT_CHECK, png,
                                     std::to_string(width), std::to_string(height),
                                     std::to_string(f.left) + "," + std::to_string(f.top) + "," +
                                         std::to_string(f.right) + "," + std::to_string(f.bottom)};
    for (const std::string& c : colours) argv.push_back("colour:" + c);
    return run_program(argv, dir_->path(), "", 120000);
  }
  static TempDir* dir_;
  static bool made_;
  static std::string why_;
};
TempDir* PlotReport::dir_ = nullptr;
bool PlotReport::made_ = false;
std::string PlotReport::why_;

// run1 is shaped to the profile and run2 is the same record 6 dB strong, so with --check the first
// passes and the second fails.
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
  // The status is 0 only when every record passes. One failing record makes it 1.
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
    // The last plain argument is taken as the output name, without -o.
    args.push_back("report.svg");
    const RunResult r = plot(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(plottest::page_error(read_file(dir_->at("report.svg"))), "");
    const std::vector<std::string> out = lines_of(r.out);
    // There is one verdict line per file, then the "wrote" line, then the count of passing
    // records.
    ASSERT_EQ(out.size(), c.files.size() + 2) << r.out;
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      // rfind with a start of 0 is a starts-with test.
      EXPECT_EQ(out[i].rfind(c.starts[i], 0), 0u) << out[i];
      // The rms against the profile's 4.634 (worked out in the profile tests).
      EXPECT_NE(out[i].find(" against 4.634 " + c.rms[i]), std::string::npos) << out[i];
      // The rms part must end the line, as verdict_line writes it last when the rms is known.
      EXPECT_EQ(out[i].substr(out[i].size() - c.rms[i].size()), c.rms[i]);
    }
    EXPECT_EQ(out[out.size() - 2], "quarn-plot: wrote report.svg (PSD of " + std::to_string(c.files.size()) +
                                       (c.files.size() == 1 ? " record" : " records") +
                                       " against profile.txt)");
    // The status is 0 when every file passes, and otherwise exactly one record (run2) fails in
    // these cases.
    EXPECT_EQ(out.back(), std::to_string(c.status == 0 ? c.files.size() : c.files.size() - 1) + " of " +
                              std::to_string(c.files.size()) + " records pass");
  }

  // Without --check the verdict is the same and the status says only that
  // the page was written; a wider tolerance passes the strong record's lines.
  RunResult r = plot({"--profile", "profile.txt", "run2.psd.csv", "report.svg"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind(fail, 0), 0u) << r.out;
  // -3:+9 admits run2's lines at about +6 dB, and an rms tolerance of 6.1 dB admits its +6.02 dB
  // rms.
  r = plot({"--profile", "profile.txt", "--check", "--tolerance", "-3:+9", "--rms-tolerance", "6.1",
            "run2.psd.csv", "report.svg"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.rfind("run2.psd.csv: pass: 100.0% of 246 lines from 20 to 1000 Hz within -3/+9 dB", 0), 0u)
      << r.out;
  EXPECT_EQ(plottest::page_error(read_file(dir_->at("report.svg"))), "");
}

TEST_F(PlotReport, PngShowsThePanelTheProfileAndTheRecords) {
  struct Case {
    std::vector<std::string> size;
    int width, height;
  };
  // With no --size the page is 960 x 640.
  const Case cases[] = {{{}, 960, 640}, {{"--size", "1280x720"}, 1280, 720}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    std::vector<std::string> args = {"--profile", "profile.txt", "run1.psd.csv", "run2.psd.csv"};
    args.insert(args.end(), c.size.begin(), c.size.end());
    // The same options run once per output, so the PNG is checked against the frame of the
    // matching SVG.
    for (const char* out : {"report.png", "report.svg"}) {
      std::vector<std::string> with = args;
      with.push_back(out);
      const RunResult r = plot(with);
      ASSERT_EQ(r.status, 0) << r.err;
    }
    // The profile's green and the red dots of the second record's lines
    // outside the tolerance.
    const RunResult k = check_png(dir_->at("report.png"), dir_->at("report.svg"), c.width, c.height,
                                  {"007a3d", "e00000"});
    EXPECT_EQ(k.out, "ok\n") << k.err;
  }
}

TEST_F(PlotReport, PdfIsOnePageOfTheSamePicture) {
  // Without pdfinfo the test is skipped.
  if (!file_exists("/usr/bin/pdfinfo")) GTEST_SKIP() << "poppler-utils is not installed";
  const RunResult r = plot({"--profile", "profile.txt", "run1.psd.csv", "run2.psd.csv", "report.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  const RunResult info = run_program({"/usr/bin/pdfinfo", "report.pdf"}, dir_->path(), "", 60000);
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("\nPages:           1\n"), std::string::npos) << info.out;
  // 960 x 640 pixels at 96 to the inch.
  EXPECT_NE(info.out.find("\nPage size:       720 x 480 pts\n"), std::string::npos) << info.out;
  // Drawn back at 96 dots to the inch, it is the PNG's page.
  const RunResult ppm = run_program({"/usr/bin/pdftoppm", "-r", "96", "-png", "-singlefile", "report.pdf",
                             "from-pdf"},
                            dir_->path(), "", 60000);
  ASSERT_EQ(ppm.status, 0) << ppm.err;
  // A fresh SVG of the same records gives the frame to look for in the picture drawn from the PDF.
  ASSERT_EQ(plot({"--profile", "profile.txt", "run1.psd.csv", "run2.psd.csv", "report.svg"}).status, 0);
  const RunResult k = check_png(dir_->at("from-pdf.png"), dir_->at("report.svg"), 960, 640,
                                {"007a3d", "e00000"});
  EXPECT_EQ(k.out, "ok\n") << k.err;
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
  // A bad input file exits with 1 and an error naming the file and, where known, the line. A bad
  // command line exits with 2 and adds the "Try ... --help" line.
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
       "quarn-plot: The following argument was not expected: --bogus\n"
       "Try 'quarn-plot --help' for more information.\n"},
  };
  // A picture from an earlier run sits at spectra.svg. Every failing run must leave it as it is
  // and leave no spectra.svg.tmp behind.
  write_file(dir_->at("spectra.svg"), "an earlier picture");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const RunResult r = plot(c.args);
    EXPECT_EQ(r.status, c.status);
    // No verdict or "wrote" line may reach the standard output when the run fails.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(read_file(dir_->at("spectra.svg")), "an earlier picture");
    EXPECT_FALSE(file_exists(dir_->at("spectra.svg.tmp")));
  }
}

}  // namespace
