// The report as PNG and PDF: the pictures drawn through the raster renderer,
// looked at pixel by pixel (slow).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report_fixture.h"

namespace {

using plottest::PlotReport;
using testutil::file_exists;
using testutil::run_program;
using testutil::RunResult;

}  // namespace

TEST_F(PlotReport, PngShowsThePanelTheProfileAndTheRecords) {
  struct Case {
    std::vector<std::string> size;
    int width, height;
  };
  const Case cases[] = {{{}, 960, 640}, {{"--size", "1280x720"}, 1280, 720}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    std::vector<std::string> args = {"--profile", "profile.txt", "run1.psd.csv", "run2.psd.csv"};
    args.insert(args.end(), c.size.begin(), c.size.end());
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

TEST_F(PlotReport, PdfIsThePictureThenTheTableOfRecords) {
  if (!file_exists("/usr/bin/pdfinfo")) GTEST_SKIP() << "poppler-utils is not installed";
  const RunResult r = plot({"--profile", "profile.txt", "run1.psd.csv", "run2.psd.csv", "report.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  const RunResult info = run_program({"/usr/bin/pdfinfo", "report.pdf"}, dir_->path(), "", 60000);
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("\nPages:           2\n"), std::string::npos) << info.out;
  // The table is text a reader can search: a row per record, run2's rms
  // twice the profile's (+6.02 dB) and every line of it outside.
  const RunResult text =
      run_program({"/usr/bin/pdftotext", "-f", "2", "-l", "2", "-layout", "report.pdf", "-"}, dir_->path(), "", 60000);
  ASSERT_EQ(text.status, 0) << text.err;
  std::vector<std::string> rows;
  for (const std::string& line : plottest::lines_of(text.out)) {
    if (line.rfind("run", 0) == 0) rows.push_back(line);
  }
  ASSERT_EQ(rows.size(), 2u) << text.out;
  const auto words = [](const std::string& line) {
    std::vector<std::string> w;
    std::size_t at = 0;
    while ((at = line.find_first_not_of(' ', at)) != std::string::npos) {
      const std::size_t end = line.find(' ', at);
      w.push_back(line.substr(at, end - at));
      at = end;
    }
    return w;
  };
  const std::vector<std::string> run1 = words(rows[0]);
  const std::vector<std::string> run2 = words(rows[1]);
  ASSERT_EQ(run1.size(), 10u) << rows[0];
  ASSERT_EQ(run2.size(), 10u) << rows[1];
  EXPECT_EQ(run1[0], "run1.psd.csv");
  EXPECT_EQ(run1[2], "pass");
  EXPECT_EQ(run1[3], "0.0%");
  EXPECT_EQ(run1[8], "4.634");  // the profile's rms, worked out in the profile tests
  EXPECT_EQ(run1[9], "0.00");
  EXPECT_EQ(run2[0], "run2.psd.csv");
  EXPECT_EQ(run2[2], "FAIL");
  EXPECT_EQ(run2[3], "100.0%");
  EXPECT_EQ(run2[5], "at");
  EXPECT_EQ(run2[9], "+6.02");
  EXPECT_NE(text.out.find("1 of 2 records pass"), std::string::npos) << text.out;
  // 960 x 640 pixels at 96 to the inch.
  EXPECT_NE(info.out.find("\nPage size:       720 x 480 pts\n"), std::string::npos) << info.out;
  // Drawn back at 96 dots to the inch, it is the PNG's page.
  const RunResult ppm = run_program({"/usr/bin/pdftoppm", "-r", "96", "-png", "-singlefile", "report.pdf",
                             "from-pdf"},
                            dir_->path(), "", 60000);
  ASSERT_EQ(ppm.status, 0) << ppm.err;
  ASSERT_EQ(plot({"--profile", "profile.txt", "run1.psd.csv", "run2.psd.csv", "report.svg"}).status, 0);
  const RunResult k = check_png(dir_->at("from-pdf.png"), dir_->at("report.svg"), 960, 640,
                                {"007a3d", "e00000"});
  EXPECT_EQ(k.out, "ok\n") << k.err;
}
