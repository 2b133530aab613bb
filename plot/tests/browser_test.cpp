// The page in a real browser: headless chromium takes a screenshot of it, and
// a small script (Python's standard library has the PNG's inflate) checks it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "report_page.h"
#include "svg_page.h"
#include "testutil.h"
#include "xml_reader.h"

namespace {

using testutil::file_exists;
using testutil::run_program;
using testutil::RunResult;
using testutil::TempDir;
using testutil::write_file;

// "%15.6e" with the three-digit exponent of the result files.
std::string field(double v) {
  // %.6e prints at least two exponent digits, as in "1.000000e+02". The digits after the
  // exponent's sign are padded to three ("1.000000e+002"), then spaces on the left bring the field
  // to 15 characters.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6e", v);
  std::string s = buf;
  const std::size_t e = s.find('e');
  std::string digits = s.substr(e + 2);
  while (digits.size() < 3) digits.insert(0, "0");
  s = s.substr(0, e + 2) + digits;
  return std::string(15 - s.size(), ' ') + s;
}

TEST(PlotBrowser, ScreenshotShowsThreeFramedPanels) {
  // Without chromium at this path the test is skipped rather than failed.
  if (!file_exists("/usr/bin/chromium")) GTEST_SKIP() << "/usr/bin/chromium is not installed";
  TempDir dir;
  // A resonance at 100 Hz over 2048 lines 0.5 Hz apart.
  std::string fft, psd, esd;
  for (int i = 0; i < 2048; ++i) {
    const double f = 0.5 * i;
    const double r = f / 100.0;
    // At f = 100 Hz, r = 1 and p = 1e-3 / 0.01 = 0.1, a hundred times the level at 0 Hz.
    const double p = 1e-3 / ((1 - r * r) * (1 - r * r) + 0.01 * r * r);
    // The fft column holds the amplitude sqrt(p) and the esd twice p. Each line ends in a space
    // and "\r\n", and the three files are written under the names the program is expected to read.
    fft += field(f) + " " + field(std::sqrt(p)) + " \r\n";
    psd += field(f) + " " + field(p) + " \r\n";
    esd += field(f) + " " + field(2 * p) + " \r\n";
  }
  write_file(dir.at("fft.out"), fft);
  write_file(dir.at("psd.out"), psd);
  write_file(dir.at("quarn.out"), esd);
  // The program runs with no arguments in the temporary directory, and the page it writes there,
  // spectra.svg, is loaded next.
  const RunResult p = run_program({QUARN_PLOT_EXE}, dir.path(), "", 30000);
  ASSERT_EQ(p.status, 0) << p.err;

  using namespace plot::layout;
  const std::string size = std::to_string(kWidth) + "," + std::to_string(kHeight);
  // The window is the layout's page size and the scale factor is 1, so one screenshot pixel is one
  // SVG unit and the frame coordinates below apply unchanged. The browser profile is kept inside
  // the temporary directory.
  const RunResult c = run_program({"/usr/bin/chromium", "--headless", "--no-sandbox", "--disable-gpu",
                           "--disable-background-networking", "--no-first-run",
                           "--user-data-dir=" + dir.at("profile"), "--hide-scrollbars",
                           "--force-device-scale-factor=1", "--screenshot=" + dir.at("shot.png"),
                           "--window-size=" + size, "file://" + dir.at("spectra.svg")},
                          dir.path(), "", 120000);
  // Only the timeout and the PNG's existence are asserted, not the browser's exit status.
  ASSERT_FALSE(c.timed_out) << c.err;
  ASSERT_TRUE(file_exists(dir.at("shot.png"))) << c.out << c.err;

  // The check script gets the PNG, its expected size and one left,top,right,bottom rectangle per
  // panel from the layout's frame functions. It must exit 0 and print exactly "ok".
  std::vector<std::string> check = {"python3", PLOT_SCREENSHOT_CHECK, dir.at("shot.png"),
                                    std::to_string(kWidth), std::to_string(kHeight)};
  for (int i = 0; i < kPanels; ++i) {
    check.push_back(std::to_string(kFrameLeft) + "," + std::to_string(frame_top(i)) + "," +
                    std::to_string(kFrameRight) + "," + std::to_string(frame_bottom(i)));
  }
  const RunResult k = run_program(check, dir.path(), "", 120000);
  EXPECT_EQ(k.status, 0) << k.out << k.err;
  EXPECT_EQ(k.out, "ok\n");
}

TEST(PlotBrowser, ReportPageShowsFrameProfileAndMarks) {
  if (!file_exists("/usr/bin/chromium")) GTEST_SKIP() << "/usr/bin/chromium is not installed";
  TempDir dir;
  // A resonance at 100 Hz over lines 0.5 Hz apart, against a flat profile
  // that its peak overshoots.
  std::string csv = "frequency_hz,psd\n";
  // The damping term here is 0.25, so the peak at 100 Hz is 1e-3 / 0.25 = 4e-3, about 6 dB over
  // the flat profile.
  for (int i = 0; i < 2048; ++i) {
    const double f = 0.5 * i;
    const double r = f / 100.0;
    csv += std::to_string(f) + "," + std::to_string(1e-3 / ((1 - r * r) * (1 - r * r) + 0.25 * r * r)) + "\n";
  }
  write_file(dir.at("res.psd.csv"), csv);
  // The flat profile has two breakpoints, 20 Hz and 500 Hz, both at 0.001.
  write_file(dir.at("flat.txt"), "20 0.001\n500 0.001\n");
  const RunResult p = run_program({QUARN_PLOT_EXE, "--profile", "flat.txt", "res.psd.csv", "-o", "report.svg"},
                          dir.path(), "", 30000);
  ASSERT_EQ(p.status, 0) << p.err;

  const RunResult c = run_program({"/usr/bin/chromium", "--headless", "--no-sandbox", "--disable-gpu",
                           "--disable-background-networking", "--no-first-run",
                           "--user-data-dir=" + dir.at("profile"), "--hide-scrollbars",
                           "--force-device-scale-factor=1", "--screenshot=" + dir.at("shot.png"),
                           "--window-size=960,640", "file://" + dir.at("report.svg")},
                          dir.path(), "", 120000);
  ASSERT_FALSE(c.timed_out) << c.err;
  ASSERT_TRUE(file_exists(dir.at("shot.png"))) << c.out << c.err;
  // The frame comes from the same report_layout code, at the window's 960 x 640 size.
  const plot::report_layout::Frame f = plot::report_layout::frame(960, 640, 2);
  const RunResult k = run_program({"python3", PLOT_SCREENSHOT_CHECK, dir.at("shot.png"), "960", "640",
                           std::to_string(f.left) + "," + std::to_string(f.top) + "," +
                               std::to_string(f.right) + "," + std::to_string(f.bottom),
                           "colour:007a3d", "colour:e00000"},
                          dir.path(), "", 120000);
  EXPECT_EQ(k.status, 0) << k.out << k.err;
  EXPECT_EQ(k.out, "ok\n");
}

}  // namespace
