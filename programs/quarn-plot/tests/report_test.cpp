// quarn-plot as a test engineer runs it for a report: PSD files of a record
// shaped to a test profile, checked against that profile, in each format.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "envelope.h"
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
  write_file(dir_->at("negative.csv"), "frequency_hz,x,y\n0,1,1\n4,2,-0.5\n");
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
      {{"--profile", "profile.txt", "negative.csv"}, 1,
       "quarn-plot: negative.csv: no params file goes with its name to give its columns' roles: "
       "each of its 2 columns is drawn as a channel\n"
       "quarn-plot: negative.csv:3 (y): a negative PSD, -0.5: a PSD is a mean square, never below "
       "zero; no rms can be computed from this file\n"},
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
  for (const char* page : {"negative.svg", "run1.psd.svg"}) EXPECT_FALSE(file_exists(dir_->at(page))) << page;
}

// With no output named, the page takes its first input's name, beside it:
// never the three-spectra page's spectra.svg, nor another input's page.
TEST_F(PlotReport, PageIsNamedAfterItsInput) {
  ASSERT_EQ(run_program({"mkdir", "-p", "results"}, dir_->path(), "", 10000).status, 0);
  write_file(dir_->at("results/random.psd.csv"), read_file(dir_->at("run1.psd.csv")));
  write_file(dir_->at("spectra.svg"), "an earlier picture");
  struct Case {
    std::vector<std::string> args;
    const char* page;
  };
  const Case cases[] = {
      {{"--profile", "profile.txt", "results/random.psd.csv"}, "results/random.psd.svg"},
      {{"run2.psd.csv", "run1.psd.csv"}, "run2.psd.svg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    const RunResult r = plot(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(std::string("quarn-plot: wrote ") + c.page + " ("), std::string::npos) << r.out;
    EXPECT_EQ(plottest::page_error(read_file(dir_->at(c.page))), "");
  }
  EXPECT_EQ(read_file(dir_->at("spectra.svg")), "an earlier picture");
}

// The records of a batch: copies of run1 (passes) and run2 (6 dB strong,
// fails) in one folder, the first `failing` of them run2's.
std::vector<std::string> batch(const TempDir& dir, int n, int failing) {
  run_program({"mkdir", "-p", "batch"}, dir.path(), "", 10000);
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "batch/run_%02d.psd.csv", i);
    write_file(dir.at(name), read_file(dir.at(i < failing ? "run2.psd.csv" : "run1.psd.csv")));
    names.push_back(name);
  }
  return names;
}

// The texts of the page's elements of a class, in document order.
std::vector<std::string> texts_of(const plottest::XmlElement& root, const std::string& cls) {
  std::vector<const plottest::XmlElement*> all;
  root.descendants(all);
  std::vector<std::string> out;
  for (const plottest::XmlElement* e : all) {
    if (e->attr("class") != nullptr && *e->attr("class") == cls) out.push_back(e->text);
  }
  return out;
}

TEST_F(PlotReport, PlotKeepsItsSizeAndTheVerdictIsOnThePage) {
  struct Case {
    int records, failing;
  };
  const Case cases[] = {{1, 1}, {7, 3}, {30, 10}};
  plottest::PageFrame first;
  int last_height = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.records);
    std::vector<std::string> args = {"--profile", "profile.txt", "-o", "batch.svg"};
    for (const std::string& name : batch(*dir_, c.records, c.failing)) args.push_back(name);
    const RunResult r = plot(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string svg = read_file(dir_->at("batch.svg"));
    const plottest::PageFrame f = plottest::page_frame(svg);
    if (c.records == 1) first = f;
    // The same frame whatever the records; the page taller for a longer legend.
    EXPECT_EQ(f.left, first.left);
    EXPECT_EQ(f.right, first.right);
    EXPECT_EQ(f.top, first.top);
    EXPECT_EQ(f.bottom, first.bottom);
    EXPECT_GE(f.height, 640);
    EXPECT_GE(f.height, last_height);
    last_height = f.height;

    plottest::XmlElement root;
    ASSERT_EQ(plottest::parse_xml(svg, root), "");
    const std::string pass_line = std::to_string(c.records - c.failing) + " of " +
                                  std::to_string(c.records) + " records pass";
    EXPECT_EQ(texts_of(root, "verdict-line fail"), std::vector<std::string>{pass_line});
    // The title names the folder once, the legend not again.
    const std::vector<std::string> title = texts_of(root, "title");
    ASSERT_EQ(title.size(), 1u);
    EXPECT_EQ(title[0], c.records == 1 ? "PSD of run_00.psd.csv in batch/ against profile.txt"
                                       : "PSD of " + std::to_string(c.records) +
                                             " records in batch/ against profile.txt");
    EXPECT_EQ(svg.find("batch/", svg.find("<g class=\"legend\"")), std::string::npos);
    // Each failing record's reason under its name: every line 6.02 dB (a
    // PSD four times the profile's) plus run1's own wander above the profile,
    // beyond the +3 dB limit; its rms twice the profile's.
    int reasons = 0;
    for (const std::string& d : texts_of(root, "detail")) {
      if (d.rfind("worst +", 0) != 0) continue;
      ++reasons;
      const double worst = std::stod(d.substr(6));
      EXPECT_GT(worst, 6.02);
      EXPECT_LT(worst, 7.5);
      EXPECT_NE(d.find(" Hz, 100.0% outside, rms +6.02 dB"), std::string::npos) << d;
    }
    EXPECT_EQ(reasons, c.failing);
  }
  EXPECT_GT(last_height, 640);
}

// A campaign of 1,000 records: their envelope as one band, the failing three
// drawn and named, on a page no larger than ten records' and a frame of the
// same size.
TEST_F(PlotReport, ThousandRecordsAsTheirEnvelope) {
  std::vector<std::string> args = {"--profile", "profile.txt", "-o", "ten.svg"};
  const std::vector<std::string> names = batch(*dir_, 1000, 3);
  args.insert(args.end(), names.begin(), names.begin() + 10);
  RunResult r = plot(args);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string ten = read_file(dir_->at("ten.svg"));
  args = {"--profile", "profile.txt", "-o", "all.svg"};
  args.insert(args.end(), names.begin(), names.end());
  r = plot(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines_of(r.out).back(), "997 of 1000 records pass");
  const std::string all = read_file(dir_->at("all.svg"));
  const plottest::PageFrame a = plottest::page_frame(all);
  const plottest::PageFrame t = plottest::page_frame(ten);
  EXPECT_EQ(a.top, t.top);
  EXPECT_EQ(a.bottom, t.bottom);
  EXPECT_LE(a.height, t.height);
  // Drawn once, not a thousand times: the page stays small.
  EXPECT_LT(all.size(), 2 * ten.size());

  plottest::XmlElement root;
  ASSERT_EQ(plottest::parse_xml(all, root), "");
  std::vector<const plottest::XmlElement*> every;
  root.descendants(every);
  int bands = 0;
  int curves = 0;
  for (const plottest::XmlElement* e : every) {
    const std::string* cls = e->attr("class");
    if (cls == nullptr) continue;
    bands += e->name == "polygon" && *cls == "envelope" ? 1 : 0;
    curves += e->name == "polyline" && *cls == "curve" ? 1 : 0;
  }
  EXPECT_EQ(bands, 1);
  EXPECT_EQ(curves, 1 + 3);  // the median and the failing records
  std::vector<std::string> named;
  for (const plottest::XmlElement* e : every) {
    if (e->attr("class") != nullptr && *e->attr("class") == "name") named.push_back(e->children.at(0).text + " " + e->text);
  }
  EXPECT_EQ(named, (std::vector<std::string>{"FAIL  run_00.psd.csv", "FAIL  run_01.psd.csv",
                                             "FAIL  run_02.psd.csv"}));
}

TEST(PlotEnvelope, LowestHighestAndMedianLineByLine) {
  const auto record = [](std::string name, std::vector<double> freq, std::vector<double> value) {
    plot::Record r;
    r.name = std::move(name);
    r.freq = std::move(freq);
    r.value = std::move(value);
    return r;
  };
  const double nan = std::nan("");
  // Line by line: values that a log axis cannot show (0, negative, NaN) are
  // left out; an even count's median is the mean of its middle two.
  const std::vector<plot::Record> records = {
      record("a", {10, 20, 30, 40}, {1.0, 4.0, 0.0, nan}),
      record("b", {10, 20, 30, 40}, {3.0, 2.0, 5.0, nan}),
      record("c", {10, 20, 30, 40}, {2.0, 8.0, 7.0, nan}),
      record("d", {10, 20, 30, 40}, {9.0, 1.0, -1.0, nan}),
  };
  plot::Envelope e;
  ASSERT_EQ(plot::envelope_of(records, e), "");
  ASSERT_EQ(e.low.size(), 4u);
  EXPECT_EQ(std::vector<double>(e.low.begin(), e.low.begin() + 3), (std::vector<double>{1.0, 1.0, 5.0}));
  EXPECT_EQ(std::vector<double>(e.high.begin(), e.high.begin() + 3), (std::vector<double>{9.0, 8.0, 7.0}));
  EXPECT_EQ(e.median[0], 2.5);
  EXPECT_EQ(e.median[1], 3.0);
  EXPECT_EQ(e.median[2], 6.0);
  EXPECT_TRUE(std::isnan(e.low[3]) && std::isnan(e.high[3]) && std::isnan(e.median[3]));

  const std::vector<plot::Record> apart = {record("a", {10, 20}, {1, 1}), record("b", {10, 25}, {1, 1})};
  EXPECT_EQ(plot::envelope_of(apart, e),
            "b: its frequency lines are not those of a: an envelope is taken line by line, over "
            "records of one frequency grid");
}

// CIE L*a*b* of an sRGB colour "#rrggbb" (D65), in long double.
struct Lab {
  long double l, a, b;
};
Lab lab_of(const std::string& hex) {
  long double c[3];
  for (std::size_t i = 0; i < 3; ++i) {
    const long double v = std::stoi(hex.substr(1 + 2 * i, 2), nullptr, 16) / 255.0L;
    c[i] = v <= 0.04045L ? v / 12.92L : std::pow((v + 0.055L) / 1.055L, 2.4L);
  }
  const long double x = (0.4124L * c[0] + 0.3576L * c[1] + 0.1805L * c[2]) / 0.95047L;
  const long double y = 0.2126L * c[0] + 0.7152L * c[1] + 0.0722L * c[2];
  const long double z = (0.0193L * c[0] + 0.1192L * c[1] + 0.9505L * c[2]) / 1.08883L;
  const auto f = [](long double t) { return t > 0.008856L ? std::cbrt(t) : 7.787L * t + 16.0L / 116.0L; };
  return {116.0L * f(y) - 16.0L, 500.0L * (f(x) - f(y)), 200.0L * (f(y) - f(z))};
}
long double delta_e(const std::string& p, const std::string& q) {
  const Lab a = lab_of(p);
  const Lab b = lab_of(q);
  return std::sqrt((a.l - b.l) * (a.l - b.l) + (a.a - b.a) * (a.a - b.a) + (a.b - b.b) * (a.b - b.b));
}

// No record's colour mistaken for the profile and its tolerance, the marks of
// the lines outside, or the envelope's median and band (a colour difference
// of 40 is unmistakable side by side, 25 still plain).
TEST(PlotColours, RecordsStandApartFromTheProfileTheMarksAndTheEnvelope) {
  namespace rl = plot::report_layout;
  for (std::size_t i = 0; i < 10; ++i) {
    const std::string c = rl::curve_style(i).colour;
    SCOPED_TRACE(c);
    EXPECT_GE(delta_e(c, rl::kProfileColour), 40.0L);
    EXPECT_GE(delta_e(c, rl::kOutsideColour), 40.0L);
    EXPECT_GE(delta_e(c, rl::kMedianColour), 25.0L);
    EXPECT_GE(delta_e(c, rl::kEnvelopeFill), 25.0L);
  }
}

}  // namespace
