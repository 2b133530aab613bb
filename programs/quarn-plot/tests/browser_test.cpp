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
  // Formats v as %.6e, then pads the exponent to three digits and right-aligns the result in 15
  // columns: 100.0 gives "1.000000e+02", the digits after the sign become "002", and
  // "1.000000e+002" (13 characters) gets two leading spaces.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6e", v);
  std::string s = buf;
  const std::size_t e = s.find('e');
  // e + 2 skips the 'e' and the exponent's sign, which the prefix rebuilt below keeps.
  std::string digits = s.substr(e + 2);
  while (digits.size() < 3) digits.insert(0, "0");
  s = s.substr(0, e + 2) + digits;
  return std::string(15 - s.size(), ' ') + s;
}

TEST(PlotBrowser, ScreenshotShowsThreeFramedPanels) {
  // The test needs a real browser at this path; without one it is skipped rather than failed.
  if (!file_exists("/usr/bin/chromium")) GTEST_SKIP() << "/usr/bin/chromium is not installed";
  TempDir dir;
  // A resonance at 100 Hz over 2048 lines 0.5 Hz apart.
  std::string fft, psd, esd;
  for (int i = 0; i < 2048; ++i) {
    const double f = 0.5 * i;
    const double r = f / 100.0;
    // At f = 100, r = 1, the first term vanishes and p = 1e-3 / 0.01 = 0.1, a hundred times the
    // 1e-3 it has at 0 Hz.
    const double p = 1e-3 / ((1 - r * r) * (1 - r * r) + 0.01 * r * r);
    // Each line takes the result files' form: two 15-column fields, a space and a CRLF; the FFT
    // column is sqrt(p) and the ESD column 2p.
    fft += field(f) + " " + field(std::sqrt(p)) + " \r\n";
    psd += field(f) + " " + field(p) + " \r\n";
    esd += field(f) + " " + field(2 * p) + " \r\n";
  }
  write_file(dir.at("fft.out"), fft);
  write_file(dir.at("psd.out"), psd);
  // The ESD column goes to quarn.out, the name the plot reads the ESD from.
  write_file(dir.at("quarn.out"), esd);
  // With no arguments the plot reads the three files from its working directory and writes
  // spectra.svg there, as the page check below reads.
  const RunResult p = run_program({QUARN_PLOT_EXE}, dir.path(), "", 30000);
  ASSERT_EQ(p.status, 0) << p.err;
  // An empty string from page_error is taken as a page that passes its checks.
  ASSERT_EQ(plottest::page_error(testutil::read_file(dir.at("spectra.svg"))), "");

  using namespace plot::layout;
  // The window is exactly the page's size and the scale factor below is 1, so each screenshot
  // pixel is one page unit and the layout's frame coordinates can be checked directly.
  const std::string size = std::to_string(kWidth) + "," + std::to_string(kHeight);
  // A profile directory inside the temporary directory keeps the browser's state out of the
  // user's; --hide-scrollbars keeps scrollbars off the pixels being checked.
  const RunResult c = run_program({"/usr/bin/chromium", "--headless", "--no-sandbox", "--disable-gpu",
                           "--disable-background-networking", "--no-first-run",
                           "--user-data-dir=" + dir.at("profile"), "--hide-scrollbars",
                           "--force-device-scale-factor=1", "--screenshot=" + dir.at("shot.png"),
                           "--window-size=" + size, "file://" + dir.at("spectra.svg")},
                          dir.path(), "", 120000);
  // Only a timeout and a missing PNG are fatal here; the browser's exit status is not checked.
  ASSERT_FALSE(c.timed_out) << c.err;
  ASSERT_TRUE(file_exists(dir.at("shot.png"))) << c.out << c.err;

  // The script gets the PNG, the size it must have, then one left,top,right,bottom box per panel;
  // the test passes only when it prints exactly "ok".
  std::vector<std::string> check = {"python3", PLOT_SCREENSHOT_CHECK, dir.at("shot.png"),
                                    std::to_string(kWidth), std::to_string(kHeight)};
  // All panels share kFrameLeft and kFrameRight; frame_top(i) and frame_bottom(i) stack them
  // vertically.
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
  for (int i = 0; i < 2048; ++i) {
    const double f = 0.5 * i;
    const double r = f / 100.0;
    // std::to_string prints six fixed decimals, so the smallest values round away: at 1000 Hz, r =
    // 10 and p = 1e-3 / (9801 + 25), about 1.0e-7, written as "0.000000".
    csv += std::to_string(f) + "," + std::to_string(1e-3 / ((1 - r * r) * (1 - r * r) + 0.25 * r * r)) + "\n";
  }
  write_file(dir.at("res.psd.csv"), csv);
  // The profile is frequency-level pairs, flat at 0.001 from 20 to 500 Hz; the peak at 100 Hz is
  // 1e-3 / 0.25 = 0.004, four times that level.
  write_file(dir.at("flat.txt"), "20 0.001\n500 0.001\n");
  // A profile, a CSV record and an output name give a report page, so the frame is read back from
  // the page below rather than taken from plot::layout.
  const RunResult p = run_program({QUARN_PLOT_EXE, "--profile", "flat.txt", "res.psd.csv", "-o", "report.svg"},
                          dir.path(), "", 30000);
  ASSERT_EQ(p.status, 0) << p.err;
  ASSERT_EQ(plottest::page_error(testutil::read_file(dir.at("report.svg"))), "");

  const RunResult c = run_program({"/usr/bin/chromium", "--headless", "--no-sandbox", "--disable-gpu",
                           "--disable-background-networking", "--no-first-run",
                           "--user-data-dir=" + dir.at("profile"), "--hide-scrollbars",
                           "--force-device-scale-factor=1", "--screenshot=" + dir.at("shot.png"),
                           "--window-size=960,640", "file://" + dir.at("report.svg")},
                          dir.path(), "", 120000);
  ASSERT_FALSE(c.timed_out) << c.err;
  ASSERT_TRUE(file_exists(dir.at("shot.png"))) << c.out << c.err;
  // The report's frame box comes from the page itself; its height must match the 640-pixel window
  // for the screenshot to hold all of it.
  const plottest::PageFrame f = plottest::page_frame(testutil::read_file(dir.at("report.svg")));
  ASSERT_EQ(f.height, 640);
  // Besides the one frame box, the script gets two colour: arguments of six hex digits each.
  const RunResult k = run_program({"python3", PLOT_SCREENSHOT_CHECK, dir.at("shot.png"), "960", "640",
                           std::to_string(f.left) + "," + std::to_string(f.top) + "," +
                               std::to_string(f.right) + "," + std::to_string(f.bottom),
                           "colour:007a3d", "colour:e00000"},
                          dir.path(), "", 120000);
  EXPECT_EQ(k.status, 0) << k.out << k.err;
  EXPECT_EQ(k.out, "ok\n");
}

// The page inline in an HTML page whose script measures every text element as
// the browser lays it out, and lists those outside the page ("BAD:"), each
// pair that overlap ("OVER:"), and the legend's record names ("NAME:"), one
// a line.
std::string measuring_page(const std::string& svg) {
  // svg.find("<svg") drops anything before the root element, such as an XML declaration, so the
  // SVG sits inline in the HTML; svg must contain "<svg" or substr throws std::out_of_range. In
  // the script, texts of zero width are skipped, page edges get 0.5 px of slack, and two boxes
  // overlap only when they share more than 1 px across and 3 px down, so boxes that merely touch
  // are not listed. The literal 'MEASURED\n' sits in the source with a backslash, so only the
  // output has the marker before a real newline.
  return "<!DOCTYPE html><html><body style=\"margin:0\">" + svg.substr(svg.find("<svg")) +
         "<pre id=\"out\"></pre><script>\n"
         "const svg = document.querySelector('svg');\n"
         "const W = +svg.getAttribute('width'), H = +svg.getAttribute('height');\n"
         "const page = svg.getBoundingClientRect();\n"
         "let out = 'MEASURED\\n';\n"
         "for (const t of svg.querySelectorAll('text')) {\n"
         "  const r = t.getBoundingClientRect();\n"
         "  if (r.width === 0) continue;\n"
         "  if (r.left < page.left - 0.5 || r.top < page.top - 0.5 || r.right > page.left + W + 0.5 ||\n"
         "      r.bottom > page.top + H + 0.5) out += 'BAD:' + t.textContent + '\\n';\n"
         "}\n"
         "const boxes = [...svg.querySelectorAll('text')].map(t => [t, t.getBoundingClientRect()])\n"
         "  .filter(([t, r]) => r.width > 0);\n"
         "for (let i = 0; i < boxes.length; ++i) for (let j = i + 1; j < boxes.length; ++j) {\n"
         "  const a = boxes[i][1], b = boxes[j][1];\n"
         "  const w = Math.min(a.right, b.right) - Math.max(a.left, b.left);\n"
         "  const h = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);\n"
         "  if (w > 1 && h > 3) out += 'OVER:' + boxes[i][0].textContent + ' | ' + boxes[j][0].textContent + '\\n';\n"
         "}\n"
         "for (const t of svg.querySelectorAll('.legend text.name')) out += 'NAME:' + t.textContent + '\\n';\n"
         "document.getElementById('out').textContent = out;\n"
         "</script></body></html>\n";
}

// The lines the measuring page lists for svg, as Chromium lays it out.
std::vector<std::string> measured(const TempDir& dir, const std::string& svg) {
  // Each call overwrites measure.html in dir; --dump-dom prints the DOM once the script has run
  // within the virtual time budget, so the pre element holds the script's output.
  write_file(dir.at("measure.html"), measuring_page(svg));
  const RunResult c = run_program({"/usr/bin/chromium", "--headless", "--no-sandbox", "--disable-gpu",
                                   "--disable-background-networking", "--no-first-run",
                                   "--user-data-dir=" + dir.at("profile"), "--virtual-time-budget=5000",
                                   "--dump-dom", "file://" + dir.at("measure.html")},
                                  dir.path(), "", 120000);
  // EXPECT rather than ASSERT: gtest's ASSERT macros return, and only work in functions returning
  // void.
  EXPECT_FALSE(c.timed_out) << c.err;
  // The script's source shows the marker only with a backslash before the n, so this finds the pre
  // element's text, which comes before the script in the dump.
  std::size_t at = c.out.find("MEASURED\n");
  EXPECT_NE(at, std::string::npos) << c.out << c.err;
  std::vector<std::string> lines;
  // Lines run from the marker to the end of the dump, so the script's own source lines are
  // included; none of them starts with BAD:, OVER: or NAME:, the prefixes callers look for. A last
  // line with no newline is dropped, and with no marker the result is empty.
  while (at != std::string::npos) {
    const std::size_t eol = c.out.find('\n', at);
    if (eol == std::string::npos) break;
    lines.push_back(c.out.substr(at, eol - at));
    at = eol + 1;
  }
  return lines;
}

// The shock page, its time panel over the SRS with their labels and titles,
// a failing batch's page with its reasons, and a campaign's envelope: no text
// off the page or over another.
TEST(PlotBrowser, TextsStayOnThePageAndApart) {
  if (!file_exists("/usr/bin/chromium")) GTEST_SKIP() << "/usr/bin/chromium is not installed";
  TempDir dir;
  // Each entry is one plot's arguments, without the program name and the output.
  std::vector<std::vector<std::string>> runs;
#ifdef QUARN_SRS_EXE
  write_file(dir.at("shock.txt"), testutil::read_file(QUARN_EXAMPLES "/shock.txt"));
  write_file(dir.at("req.txt"), testutil::read_file(QUARN_EXAMPLES "/shock-requirement.txt"));
  ASSERT_EQ(run_program({QUARN_SRS_EXE, "-q", "shock.txt"}, dir.path(), "", 60000).status, 0);
  runs.push_back({"--profile", "req.txt", "--tolerance", "-3:+6", "--units", "g", "shock.srs.csv"});
#endif
  std::vector<std::string> batch = {"--profile", "flat.txt", "--allow", "5"};
  // The profile: 0.01 from 20 to 200 Hz, falling to 0.001 at 2000 Hz.
  write_file(dir.at("flat.txt"), "20 0.01\n200 0.01\n2000 0.001\n");
  for (int i = 0; i < 9; ++i) {
    std::string csv = "frequency_hz,psd\n";
    for (int k = 0; k <= 400; ++k) {
      const double f = 5.0 * k;
      // Below 200 Hz the level is 0.01 and above it 2/f, which is 0.01 at 200 Hz and 0.001 at 2000
      // Hz, the profile's shape; record i scales it by 0.6 + 0.2i, from 0.6 for i = 0 to 2.2 for i
      // = 8.
      csv += std::to_string(f) + "," + std::to_string((f < 200 ? 0.01 : 2.0 / f) * (0.6 + 0.2 * i)) + "\n";
    }
    const std::string name = "run_" + std::to_string(i) + ".psd.csv";
    write_file(dir.at(name), csv);
    batch.push_back(name);
  }
  runs.push_back(batch);
  // The same records five times over: 45, drawn as their envelope.
  std::vector<std::string> campaign = {"--profile", "flat.txt", "--allow", "5"};
  // begin() + 4 skips the four option strings, so only the nine file names are copied, five times.
  for (int copy = 0; copy < 5; ++copy) campaign.insert(campaign.end(), batch.begin() + 4, batch.end());
  runs.push_back(campaign);
  // args is a copy, so adding the program name and -o page.svg leaves runs unchanged.
  for (std::vector<std::string> args : runs) {
    // The last input name tells the runs apart in failure messages.
    SCOPED_TRACE(args.back());
    args.insert(args.begin(), QUARN_PLOT_EXE);
    args.insert(args.end(), {"-o", "page.svg"});
    const RunResult p = run_program(args, dir.path(), "", 60000);
    ASSERT_EQ(p.status, 0) << p.err;
    const std::string svg = testutil::read_file(dir.at("page.svg"));
    ASSERT_EQ(plottest::page_error(svg), "");
    const std::vector<std::string> lines = measured(dir, svg);
    // The MEASURED line itself is always listed when found, so an empty result means the marker
    // was missing.
    EXPECT_GT(lines.size(), 0u);
    for (const std::string& line : lines) {
      // rfind(prefix, 0) is 0 only when the line starts with the prefix.
      EXPECT_NE(line.rfind("BAD:", 0), 0u) << "runs off the page: " << line;
      EXPECT_NE(line.rfind("OVER:", 0), 0u) << "lies over another: " << line;
    }
  }
}

TEST(PlotBrowser, TwentyFiveLongNamesStayOnThePageAndInTheLegend) {
  if (!file_exists("/usr/bin/chromium")) GTEST_SKIP() << "/usr/bin/chromium is not installed";
  TempDir dir;
  // Ten files of two channels and five of one: 25 records, names of 70
  // characters and more in a common folder, every record a little stronger.
  ASSERT_EQ(run_program({"mkdir", "-p", "campaign 2024/shaker table"}, dir.path(), "", 10000).status, 0);
  std::vector<std::string> records;
  std::vector<std::string> args = {QUARN_PLOT_EXE, "--profile", "flat.txt", "-o", "many.svg"};
  for (int i = 0; i < 15; ++i) {
    // Files 0 to 9 carry channels x and y, files 10 to 14 one psd column: 20 + 5 = 25 records.
    const bool two = i < 10;
    const std::string file = "campaign 2024/shaker table/qualification_random_vibration_run_" +
                             std::to_string(100 + i) + "_vertical_axis_final.psd.csv";
    std::string csv = two ? "frequency_hz,x,y\n" : "frequency_hz,psd\n";
    for (int k = 0; k <= 200; ++k) {
      // From 0.01 for i = 0 up to 0.024 for i = 14; y is twice x.
      const double level = 0.01 * (1.0 + 0.1 * i);
      csv += std::to_string(5 * k) + "," + std::to_string(level) + (two ? "," + std::to_string(2 * level) : "") + "\n";
    }
    write_file(dir.at(file), csv);
    args.push_back(file);
    if (two) {
      // A two-channel file's records are named "file: channel", a one-channel file's by the file
      // alone.
      records.push_back(file + ": x");
      records.push_back(file + ": y");
    } else {
      records.push_back(file);
    }
  }
  write_file(dir.at("flat.txt"), "20 0.01\n1000 0.01\n");
  const RunResult p = run_program(args, dir.path(), "", 60000);
  ASSERT_EQ(p.status, 0) << p.err;
  const std::string svg = testutil::read_file(dir.at("many.svg"));
  plottest::XmlElement root;
  // parse_xml returns an empty string when the page parses.
  ASSERT_EQ(plottest::parse_xml(svg, root), "");
  std::vector<std::string> names;
  for (const std::string& line : measured(dir, svg)) {
    EXPECT_NE(line.rfind("BAD:", 0), 0u) << "runs off the page: " << line;
    EXPECT_NE(line.rfind("OVER:", 0), 0u) << "lies over another: " << line;
    if (line.rfind("NAME:", 0) == 0) names.push_back(line.substr(5));
  }
  // Each legend name is one record's: its beginning and end around the
  // ellipsis, the folder they share left out.
  ASSERT_EQ(names.size(), records.size());
  const std::string folder = "campaign 2024/shaker table/";
  const std::string ellipsis = "\xe2\x80\xa6";
  std::vector<bool> named(records.size(), false);
  for (std::string n : names) {
    // A leading verdict word, "PASS " or "FAIL ", five characters either way, is dropped before
    // matching.
    for (const char* word : {"PASS ", "FAIL "}) {
      if (n.rfind(word, 0) == 0) n = n.substr(5);
    }
    // Without an ellipsis the name must be the whole record name; with one, the record must start
    // with the text before it and end with the text after it.
    const std::size_t cut = n.find(ellipsis);
    const std::string head = cut == std::string::npos ? n : n.substr(0, cut);
    const std::string tail = cut == std::string::npos ? "" : n.substr(cut + ellipsis.size());
    int matches = 0;
    for (std::size_t r = 0; r < records.size(); ++r) {
      // Every record starts with the folder, so dropping its length leaves the part the legend
      // shows.
      const std::string full = records[r].substr(folder.size());
      const bool ok = cut == std::string::npos
                          ? full == n
                          : full.rfind(head, 0) == 0 && full.size() >= tail.size() &&
                                full.compare(full.size() - tail.size(), tail.size(), tail) == 0;
      // Each name claims the first record it fits that no earlier name claimed, then stops: names
      // differing only in an elided run number pair one to one, and matches never exceeds 1.
      if (ok && !named[r]) {
        named[r] = true;
        ++matches;
        break;
      }
    }
    EXPECT_EQ(matches, 1) << n;
  }
}

}  // namespace
