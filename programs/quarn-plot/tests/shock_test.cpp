// quarn-plot on shock records: an SRS file with its params file and the
// record it names, checked against a requirement with an unequal tolerance.

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "testutil.h"
#include "xml_reader.h"

namespace {

using plottest::XmlElement;
using testutil::read_file;
using testutil::run_program;
using testutil::RunResult;
using testutil::TempDir;
using testutil::write_file;

const XmlElement* by_id(const XmlElement& root, const std::string& id) {
  std::vector<const XmlElement*> all;
  root.descendants(all);
  for (const XmlElement* e : all) {
    if (e->attr("id") != nullptr && *e->attr("id") == id) return e;
  }
  return nullptr;
}

// A requirement of 5 g at 100 Hz rising to 50 g at 1000 Hz, flat to
// 10000 Hz; an SRS on it at 20 lines a decade, the 1000 Hz line `factor`
// times it.
struct Shock {
  TempDir dir;
  explicit Shock(double factor, const char* input = "pulse.txt") {
    write_file(dir.at("req.txt"), "100 5\n1000 50\n10000 50\n");
    std::string srs = "frequency_hz,srs\n";
    for (int k = 0; k <= 40; ++k) {
      const double f = 100.0 * std::pow(10.0, k / 20.0);
      const double level = f < 1000.0 ? 5.0 * f / 100.0 : 50.0;
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.17g,%.17g\n", f, level * (k == 20 ? factor : 1.0));
      srs += buf;
    }
    write_file(dir.at("run.srs.csv"), srs);
    write_file(dir.at("run.srs.params.csv"),
               std::string("channel,unit,input,rate_hz,samples,q,fmin_hz,fmax_hz,octave,peak,peak_time_s\n"
                           "srs,g,") +
                   input + ",20000,4000,10,100,10000,6,50,0.05\n");
    // A half-sine of 50 g and 1 ms at 0.05 s in 0.2 s at 20000 samples/s.
    std::string pulse;
    for (int i = 0; i < 4000; ++i) {
      const double t = i / 20000.0;
      const double v = t >= 0.05 && t <= 0.051 ? 50.0 * std::sin(M_PI * (t - 0.05) / 0.001) : 0.0;
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.5f %.6f\n", t, v);
      pulse += buf;
    }
    write_file(dir.at("pulse.txt"), pulse);
  }
  RunResult plot(std::vector<std::string> args) {
    args.insert(args.begin(), QUARN_PLOT_EXE);
    return run_program(args, dir.path(), "", 30000);
  }
};

TEST(PlotShock, VerdictOnTheUnequalTolerance) {
  // The SRS is an amplitude: its dB are 20 log10. Twice the requirement is
  // +6.02 dB, beyond +6; 1.9 times is +5.58 dB, within; 0.7 times is -3.10,
  // beyond -3.
  struct Case {
    double factor;
    int status;
    const char* verdict;  // its beginning
    const char* levels;   // a part of its levels
  };
  const Case cases[] = {
      {1.9, 0, "run.srs.csv: pass: 100.0% of 41 lines from 100 to 1e+04 Hz within -3/+6 dB; lowest ",
       "highest +5.58 dB at 1000 Hz"},
      {2.0, 1,
       "run.srs.csv: FAIL: 97.5% of 41 lines from 100 to 1e+04 Hz within -3/+6 dB (1 above, by up to "
       "0.02 dB); lowest ",
       "highest +6.02 dB at 1000 Hz"},
      {0.7, 1,
       "run.srs.csv: FAIL: 97.5% of 41 lines from 100 to 1e+04 Hz within -3/+6 dB (1 below, by up to "
       "0.10 dB); lowest -3.10 dB at 1000 Hz, ",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    Shock s(c.factor);
    const RunResult r = s.plot({"--profile", "req.txt", "--tolerance", "-3:+6", "--check",
                                "--summary", "sum.csv", "run.srs.csv", "page.svg"});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(plottest::page_error(read_file(s.dir.at("page.svg"))), "");
    const std::string line = r.out.substr(0, r.out.find('\n'));
    EXPECT_EQ(line.rfind(c.verdict, 0), 0u) << line;
    EXPECT_NE(line.find(c.levels), std::string::npos) << line;
    // No rms for a shock.
    EXPECT_EQ(line.find("rms"), std::string::npos) << line;
    // No rms for a shock: its columns stay empty.
    const std::string sum = read_file(s.dir.at("sum.csv"));
    EXPECT_NE(sum.find("\nrun.srs.csv,srs,41,"), std::string::npos) << sum;
    EXPECT_NE(sum.find(",,,,"), std::string::npos) << sum;
  }
}

TEST(PlotShock, PageHasTheTimeHistoryAboveTheSpectrum) {
  Shock s(2.0);
  const RunResult r = s.plot({"--profile", "req.txt", "--tolerance", "-3:+6", "run.srs.csv", "page.svg"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  XmlElement root;
  ASSERT_EQ(plottest::parse_xml(read_file(s.dir.at("page.svg")), root), "");
  const XmlElement* time = by_id(root, "time");
  const XmlElement* srs = by_id(root, "srs");
  ASSERT_NE(time, nullptr);
  ASSERT_NE(srs, nullptr);
  std::vector<const XmlElement*> all;
  time->descendants(all);
  const XmlElement* trace = nullptr;
  const XmlElement* frame = nullptr;
  std::vector<std::string> texts;
  for (const XmlElement* e : all) {
    const std::string* c = e->attr("class");
    if (c != nullptr && *c == "curve") trace = e;
    if (c != nullptr && *c == "frame") frame = e;
    if (e->name == "text") texts.push_back(e->text);
  }
  ASSERT_NE(trace, nullptr);
  ASSERT_NE(frame, nullptr);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Level (g)"), texts.end());
  // Two points a pixel column, the lowest and highest there: the pulse's
  // 50 g peak is the top of the trace, the zero level its bottom.
  std::istringstream pts(*trace->attr("points"));
  double x = 0, y = 0, top = 1e9, bottom = -1e9;
  char comma = 0;
  int n = 0;
  while (pts >> x >> comma >> y) {
    ++n;
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
  const double fy = std::stod(*frame->attr("y"));
  const double fh = std::stod(*frame->attr("height"));
  EXPECT_LE(n, 2 * 852);
  EXPECT_GT(n, 800);
  // The level axis runs 5% beyond the samples: 0 .. 50 g in 2.5 .. 52.5.
  EXPECT_NEAR(top, fy + fh * 2.5 / 55.0, 1.0);
  EXPECT_NEAR(bottom, fy + fh * 52.5 / 55.0, 1.0);
  // The time panel lies above the spectrum's.
  std::vector<const XmlElement*> below;
  srs->descendants(below);
  for (const XmlElement* e : below) {
    const std::string* c = e->attr("class");
    if (c != nullptr && *c == "frame") {
      EXPECT_GT(std::stod(*e->attr("y")), fy + fh);
    }
  }
  EXPECT_NE(read_file(s.dir.at("page.svg")).find(">Peak acceleration (g)<"), std::string::npos);
}

TEST(PlotShock, AMissingRecordIsANoteNotAFailure) {
  Shock s(1.0, "gone.txt");
  const RunResult r = s.plot({"run.srs.csv", "page.svg"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err.rfind("quarn-plot: run.srs.csv: the time history is not drawn: gone.txt: ", 0), 0u) << r.err;
  EXPECT_EQ(read_file(s.dir.at("page.svg")).find("id=\"time\""), std::string::npos);
}

// A record with a gap in its times is analysed only at a rate given
// (--rate): its time history is drawn at the analysis' rate, as it was read.
TEST(PlotShock, TimesWithAGapDrawnAtTheAnalysisRate) {
  Shock s(1.0, "gap.txt");
  std::string gap;
  for (int i = 0; i < 4000; ++i) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.5f %d\n", (i < 2000 ? i : i + 10) / 20000.0, i % 5);
    gap += buf;
  }
  write_file(s.dir.at("gap.txt"), gap);
  const RunResult r = s.plot({"run.srs.csv", "page.svg"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(read_file(s.dir.at("page.svg")).find("id=\"time\""), std::string::npos);
}

TEST(PlotShock, TheSrsOfQuarnSrs) {
#ifndef QUARN_SRS_EXE
  GTEST_SKIP() << "quarn-srs is not built";
#else
  TempDir dir;
  write_file(dir.at("shock.txt"), read_file(QUARN_EXAMPLES "/shock.txt"));
  // The bundled pulse: 50 g, its SRS 82.5 g at 80 Hz (Q 10), from 10 Hz to
  // 1918 Hz at 1/12 octave. A requirement around it, generous enough to pass.
  write_file(dir.at("req.txt"), "10 15\n80 80\n1900 50\n");
  const RunResult srs = run_program({QUARN_SRS_EXE, "shock.txt"}, dir.path(), "", 60000);
  ASSERT_EQ(srs.status, 0) << srs.err;
  const RunResult r = run_program({QUARN_PLOT_EXE, "--profile", "req.txt", "--tolerance", "-6:+6",
                                   "--check", "--units", "g", "shock.srs.csv", "page.svg"},
                                  dir.path(), "", 60000);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("shock.srs.csv: pass: 100.0% of ", 0), 0u) << r.out;
  XmlElement root;
  ASSERT_EQ(plottest::parse_xml(read_file(dir.at("page.svg")), root), "");
  const XmlElement* time = by_id(root, "time");
  ASSERT_NE(time, nullptr);
  // The record lasts 0.2 s: its time axis in ms, labelled on round numbers
  // (at least four of them) from 0; its level axis in g, from below 0 to the
  // 50.005 g peak.
  std::vector<const XmlElement*> all;
  time->descendants(all);
  std::vector<std::string> times, levels, titles;
  for (const XmlElement* e : all) {
    if (e->name != "g" || e->attr("class") == nullptr) continue;
    std::vector<const XmlElement*> in;
    e->descendants(in);
    for (const XmlElement* t : in) {
      if (*e->attr("class") == "time-labels") times.push_back(t->text);
      if (*e->attr("class") == "value-labels") levels.push_back(t->text);
    }
  }
  for (const XmlElement* e : all) {
    if (e->attr("class") != nullptr && *e->attr("class") == "axis-title") titles.push_back(e->text);
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Level (g)", "Time (ms)"}));
  EXPECT_GE(times.size(), 4u);
  EXPECT_EQ(times.front(), "0");
  EXPECT_EQ(std::count(times.begin(), times.end(), "100"), 1);
  EXPECT_GE(levels.size(), 3u);
  EXPECT_EQ(std::count(levels.begin(), levels.end(), "0"), 1);
  EXPECT_EQ(std::count(levels.begin(), levels.end(), "40"), 1);
#endif
}

}  // namespace
