// The page of a transfer function: its three panels on one frequency axis,
// the resonances labelled, the lines below the coherence floor grey and the
// bounds of |H1| shaded; and quarn-frf's own results drawn by quarn-plot.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <string>
#include <vector>

#include "frf_page.h"
#include "testutil.h"
#include "xml_reader.h"

namespace {

using plottest::XmlElement;
using testutil::run_program;
using testutil::RunResult;
using testutil::TempDir;

constexpr const char* kGrey = "#b0b0b0";

// A single degree of freedom system of natural frequency fn and quality
// factor q, as |H| and phase in degrees at lines 0, 1, ... 400 Hz, its
// coherence 1 up to `fade` Hz and 0.3 above it, with bounds of |H| +-20 %
// when asked for.
plot::FrfRecord sdof(double fn, double q, double fade, bool bounds) {
  plot::FrfRecord r;
  r.name = r.file = "sdof.frf.csv";
  r.unit = "g/g";
  r.min_coherence = 0.8;
  for (int k = 0; k <= 400; ++k) {
    const long double ratio = k / static_cast<long double>(fn);
    const std::complex<long double> h = 1.0L / std::complex<long double>(1.0L - ratio * ratio, ratio / static_cast<long double>(q));
    r.freq.push_back(k);
    r.h1.push_back(static_cast<double>(std::abs(h)));
    r.h2.push_back(static_cast<double>(std::abs(h) * 1.05L));
    r.phase.push_back(static_cast<double>(std::arg(h) * 180.0L / 3.14159265358979323846L));
    r.coherence.push_back(k <= fade ? 1.0 : 0.3);
    if (bounds) {
      r.lower.push_back(r.h1.back() * 0.8);
      r.upper.push_back(r.h1.back() * 1.2);
    }
  }
  return r;
}

struct PageParts {
  std::string why;  // "" when the page is well-formed XML
  std::vector<std::string> panels;  // the panels' ids, in order
  std::vector<std::string> labels;  // the resonance labels' text
  int grey = 0;    // curves drawn grey
  int bounds = 0;  // shaded bounds
};

PageParts parts(const std::string& svg) {
  PageParts p;
  XmlElement root;
  p.why = plottest::parse_xml(svg, root);
  if (!p.why.empty()) return p;
  std::vector<const XmlElement*> all;
  root.descendants(all);
  for (const XmlElement* e : all) {
    const std::string* c = e->attr("class");
    const std::string* stroke = e->attr("stroke");
    if (c == nullptr) continue;
    if (*c == "panel" && e->attr("id") != nullptr) p.panels.push_back(*e->attr("id"));
    if (*c == "resonance-label") p.labels.push_back(e->text);
    if (*c == "curve" && stroke != nullptr && *stroke == kGrey) ++p.grey;
    if (*c == "bounds") ++p.bounds;
  }
  return p;
}

TEST(FrfPage, PanelsResonanceGreyLinesAndBounds) {
  struct Case {
    const char* what;
    double fade;  // Hz: the coherence falls below the floor above it
    bool bounds;
    bool grey;
  };
  const Case cases[] = {
      {"coherent throughout, no bounds", 1000.0, false, false},
      {"incoherent above 250 Hz, bounds", 250.0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string svg;
    int height = 640;
    ASSERT_EQ(plot::render_frf_page({sdof(100.0, 10.0, c.fade, c.bounds)}, "t", {}, 960, height, svg), "");
    const PageParts p = parts(svg);
    ASSERT_EQ(p.why, "");
    EXPECT_EQ(p.panels, (std::vector<std::string>{"magnitude", "phase", "coherence"}));
    ASSERT_EQ(p.labels.size(), 1u);
    // "100 Hz, Q 9.98": Q within 5 % of the system's, the lines being fine
    // enough to resolve the peak (df = fn / (10 Q)).
    const std::string& label = p.labels[0];
    ASSERT_EQ(label.rfind("100 Hz, Q ", 0), 0u) << label;
    EXPECT_NEAR(std::strtod(label.c_str() + 10, nullptr), 10.0, 0.5) << label;
    EXPECT_EQ(p.grey > 0, c.grey);
    EXPECT_EQ(p.bounds, c.bounds ? 1 : 0);
  }
}

TEST(FrfPage, NoResonanceBelowTheCoherenceFloor) {
  std::string svg;
  int height = 640;
  ASSERT_EQ(plot::render_frf_page({sdof(100.0, 10.0, 50.0, false)}, "t", {}, 960, height, svg), "");
  const PageParts p = parts(svg);
  ASSERT_EQ(p.why, "");
  EXPECT_TRUE(p.labels.empty());
  EXPECT_GT(p.grey, 0);
}

// --fmin, --fmax and --units: the view keeps the resonances inside it, and
// |H1| takes the unit given.
TEST(FrfPage, ViewAndUnit) {
  struct Case {
    double fmin, fmax;
    std::size_t labels;
  };
  for (const Case& c : {Case{50.0, 200.0, 1}, Case{150.0, 400.0, 0}, Case{10.0, 90.0, 0}}) {
    SCOPED_TRACE(std::to_string(c.fmin) + " to " + std::to_string(c.fmax) + " Hz");
    plot::FrfView view;
    view.fmin = c.fmin;
    view.fmax = c.fmax;
    view.unit = "N/N";
    std::string svg;
    int height = 640;
    ASSERT_EQ(plot::render_frf_page({sdof(100.0, 10.0, 1000.0, false)}, "t", view, 960, height, svg), "");
    const PageParts p = parts(svg);
    ASSERT_EQ(p.why, "");
    EXPECT_EQ(p.labels.size(), c.labels);
    EXPECT_NE(svg.find("|H1| (N/N)"), std::string::npos);
    EXPECT_EQ(svg.find("|H1| (g/g)"), std::string::npos);
  }
  // A view with no line in it.
  plot::FrfView view;
  view.fmin = 500.0;
  view.fmax = 900.0;
  std::string svg;
  int height = 640;
  EXPECT_NE(plot::render_frf_page({sdof(100.0, 10.0, 1000.0, false)}, "t", view, 960, height, svg), "");
}

#ifdef QUARN_FRF_EXE
// quarn-frf's result of the bundled shaker record, drawn: a resonance per
// response, as its summary gives them, and the bounds of each.
TEST(FrfPage, QuarnFrfThenQuarnPlot) {
  const TempDir dir;
  ASSERT_EQ(run_program({"cp", std::string(QUARN_EXAMPLES) + "/shaker.csv", "."}, dir.path(), "", 10000).status, 0);
  const RunResult f = run_program({QUARN_FRF_EXE, "--reference", "Table (g)", "--df", "2", "--confidence", "0.95",
                                   "shaker.csv"},
                                  dir.path(), "", 60000);
  ASSERT_EQ(f.status, 0) << f.err;
  RunResult p = run_program({QUARN_PLOT_EXE, "shaker.frf.csv", "frf.svg"}, dir.path(), "", 30000);
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.out, "quarn-plot: wrote frf.svg (FRF of 3 responses)\n");
  PageParts parts_of = parts(testutil::read_file(dir.at("frf.svg")));
  ASSERT_EQ(parts_of.why, "");
  EXPECT_EQ(parts_of.panels, (std::vector<std::string>{"magnitude", "phase", "coherence"}));
  ASSERT_EQ(parts_of.labels.size(), 3u);
  for (const std::string& l : parts_of.labels) {
    const std::string freq = l.substr(0, l.find(" Hz"));
    EXPECT_NE(f.out.find("resonance " + freq + " Hz"), std::string::npos) << l << "\n" << f.out;
  }
  EXPECT_EQ(parts_of.bounds, 3);
  EXPECT_GT(parts_of.grey, 0);

  // A folder of the result draws the same page.
  ASSERT_EQ(run_program({"mkdir", "rec"}, dir.path(), "", 10000).status, 0);
  ASSERT_EQ(run_program({"cp", "shaker.frf.csv", "shaker.frf.params.csv", "rec/"}, dir.path(), "", 10000).status, 0);
  p = run_program({QUARN_PLOT_EXE, "rec", "rec.svg"}, dir.path(), "", 30000);
  ASSERT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(parts(testutil::read_file(dir.at("rec.svg"))).labels.size(), 3u);

  // A spectrum and a transfer function on one page is a usage error naming
  // one of each.
  testutil::write_file(dir.at("a.psd.csv"), "frequency_hz,psd\n1,1\n2,1\n");
  p = run_program({QUARN_PLOT_EXE, "a.psd.csv", "shaker.frf.csv", "mix.svg"}, dir.path(), "", 30000);
  EXPECT_EQ(p.status, 2);
  EXPECT_NE(p.err.find("shaker.frf.csv and a.psd.csv"), std::string::npos) << p.err;
}
#endif

}  // namespace
