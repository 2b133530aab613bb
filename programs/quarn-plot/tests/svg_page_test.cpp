/*
 * Exercises the drawing code directly rather than through the program: spectrum_rms and the lines
 * it cannot use, drawable_points and the note left_out_note makes of what it dropped, and
 * render_page on a spectrum with nothing to draw and on the largest run. It also checks plottest's
 * XML reader, which every page test here relies on, against the tree Python's ElementTree builds
 * of a rendered page. Both readers must also refuse a page cut short and one with a misplaced
 * closing tag.
 */
#include "svg_page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "testutil.h"
#include "xml_reader.h"

namespace plot {
namespace {

// A double NaN (the NAN macro is a float).
const double kNaN = std::nan("");

// The rms is the square root of the sum of finite PSD values times delta f, where delta f is the
// frequency span divided by the line count less one. For example, {0,0.5,1} with {2,4,2} gives
// 0.5·8 = 4, so rms 2; {0,1,2,3} with two unusable values gives sqrt(1·(1+3)) = 2, with left_out
// 2.
TEST(PlotRms, SumOfPsdTimesDeltaF) {
  // HUGE_VAL is a double infinity.
  const double inf = HUGE_VAL;
  struct Case {
    const char* what;
    std::vector<double> freq;
    std::vector<double> psd;
    bool known;
    double rms;
    std::size_t left_out;
  };
  const Case cases[] = {
      {"0 Hz line counts", {0, 0.5, 1.0}, {2, 4, 2}, true, 2.0, 0},
      // delta f from the span of the column, not from its first step.
      {"rounded frequencies", {0, 0.3333333, 0.6666667}, {3, 0, 0}, true, std::sqrt(3 * 0.33333335), 0},
      {"not finite left out", {0, 1, 2, 3}, {1, inf, kNaN, 3}, true, 2.0, 2},
      {"one line", {0}, {1}, false, 0, 0},
      {"no step", {0, 0}, {1, 1}, false, 0, 0},
      {"zero time span", {kNaN, inf, inf}, {0, 0, 0}, false, 0, 0},
  };
  for (const Case& c : cases) {
    const Rms r = spectrum_rms(c.freq, c.psd);
    EXPECT_EQ(r.known, c.known) << c.what;
    // With fewer than two lines or no span there is no delta f, so neither value nor left_out is
    // checked.
    if (!c.known) continue;
    EXPECT_DOUBLE_EQ(r.value, c.rms) << c.what;
    EXPECT_EQ(r.left_out, c.left_out) << c.what;
  }
}

TEST(PlotPanel, LeftOutValuesAreCountedAndNoted) {
  const double inf = HUGE_VAL;
  const std::vector<double> freq = {0, 1, 2, 3, 4, 5, 6, 7, -8, inf, kNaN};
  const std::vector<double> value = {5, 1e-3, 0, -0.0, -2, kNaN, inf, -inf, 1, 1, 1};
  // Each point's frequency is checked before its value. The 0 Hz line with value 5 counts only as
  // zero_freq, and the frequencies -8, inf and NaN count as other_freq whatever their values.
  const PanelPoints p = drawable_points(freq, value);
  // Only the point at 1 Hz with value 1e-3 survives, as base-10 logs 0 and -3.
  EXPECT_EQ(p.logf, (std::vector<double>{0.0}));
  EXPECT_EQ(p.logv, (std::vector<double>{-3.0}));
  EXPECT_EQ(p.left_out.zero_freq, 1u);
  EXPECT_EQ(p.left_out.other_freq, 3u);
  EXPECT_EQ(p.left_out.zero, 2u);  // a negative zero is zero
  EXPECT_EQ(p.left_out.negative, 1u);
  EXPECT_EQ(p.left_out.nan, 1u);
  EXPECT_EQ(p.left_out.infinite, 2u);
  EXPECT_EQ(left_out_note(p.left_out),
            "not drawn: the 0 Hz line, 3 lines at frequencies below 0 or not finite; "
            "values: 2 zero, 1 negative, 1 NaN, 2 infinite");

  struct Case {
    LeftOut l;
    const char* note;
  };
  // LeftOut's fields in order are zero_freq, other_freq, zero, negative, nan and infinite. A count
  // of one reads in the singular, and nothing left out gives an empty note.
  const Case cases[] = {
      {{}, ""},
      {{1, 0, 0, 0, 0, 0}, "not drawn: the 0 Hz line"},
      {{1, 0, 12, 0, 0, 0}, "not drawn: the 0 Hz line; values: 12 zero"},
      {{0, 0, 0, 0, 3, 0}, "not drawn: values: 3 NaN"},
      {{2, 1, 0, 0, 0, 0}, "not drawn: 2 lines at 0 Hz, 1 line at a frequency below 0 or not finite"},
  };
  for (const Case& c : cases) EXPECT_EQ(left_out_note(c.l), c.note);
}

TEST(PlotPage, NothingOnAPositiveFrequency) {
  ResultFiles f;
  // 0, -1 and NaN are none of them a positive frequency, so render_page returns its reason instead
  // of an empty string.
  f.freq = {0, -1, kNaN};
  f.fft = f.psd = f.esd = {1, 1, 1};
  std::string svg;
  EXPECT_EQ(render_page(f, svg),
            "no line has a positive frequency: nothing to draw on a log frequency axis");
}

TEST(PlotPage, LargestRunStaysSmall) {
  // 131072 lines of noisy spectra, the largest a run writes: the page stays
  // well under 1 MB, and each curve has at most two points a pixel column.
  ResultFiles f;
  const std::size_t n = 131072;
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> u(0.5, 1.5);
  for (std::size_t i = 0; i < n; ++i) {
    const double fr = static_cast<double>(i) * 0.1;
    f.freq.push_back(fr);
    // The PSD is flat near 1e-3 up to about 500 Hz, then falls as f^-4, times noise of ±50%. The
    // lines run from 0 to 13107.1 Hz in 0.1 Hz steps.
    f.psd.push_back(1e-3 / (1 + std::pow(fr / 500, 4)) * u(gen));
    f.fft.push_back(std::sqrt(f.psd.back()));
    f.esd.push_back(f.psd.back() * 10);
  }
  std::string svg;
  ASSERT_EQ(render_page(f, svg), "");
  // The limit checked is 300000 bytes, well under 1 MB.
  EXPECT_LT(svg.size(), 300000u);

  plottest::XmlElement root;
  ASSERT_EQ(plottest::parse_xml(svg, root), "");
  std::vector<const plottest::XmlElement*> all;
  root.descendants(all);
  int curves = 0;
  for (const auto* e : all) {
    if (e->name != "polyline") continue;
    ++curves;
    const std::string& pts = *e->attr("points");
    // Each point is written as x,y, so counting the commas counts the points.
    const auto points = std::count(pts.begin(), pts.end(), ',');
    EXPECT_GT(points, layout::kPlotWidth);      // the dense end has two a column
    EXPECT_LE(points, 2 * layout::kPlotWidth);
  }
  // There is one polyline each for the PSD, FFT and ESD.
  EXPECT_EQ(curves, 3);
}

// The tree the XML reader makes of a real page, element by element in
// document order, against the one Python's xml.etree makes of it; and a page
// cut short or with a tag closed out of order is refused by both.
std::string dump(const plottest::XmlElement& e) {
  // Uses the same line format as the Python dump below: name, attributes, text between bars, then
  // each child in turn.
  std::string s = e.name;
  for (const auto& [k, v] : e.attrs) {
    // ElementTree lists no namespace declarations among attributes, so they are skipped here too.
    if (k.rfind("xmlns", 0) != 0) s += " " + k + "=" + v;
  }
  s += " |" + e.text + "|\n";
  for (const auto& c : e.children) s += dump(c);
  return s;
}

TEST(PlotXmlReader, AgreesWithPythonOnThePage) {
  ResultFiles f;
  for (int i = 0; i < 300; ++i) {
    f.freq.push_back(i * 0.5);
    f.psd.push_back(1.0 / (1 + i));
    f.fft.push_back(std::sqrt(f.psd.back()));
    f.esd.push_back(f.psd.back() * 2);
  }
  std::string svg;
  ASSERT_EQ(render_page(f, svg), "");
  testutil::TempDir dir;
  dir.write("page.svg", svg);
  dir.write("cut.svg", svg.substr(0, svg.size() / 2));
  const std::size_t g = svg.rfind("</g>");
  ASSERT_NE(g, std::string::npos);
  // The last </g> becomes </text>, which closes a tag that is not open.
  dir.write("crossed.svg", svg.substr(0, g) + "</text>" + svg.substr(g + 4));
  dir.write("dump.py",
            "import sys, xml.etree.ElementTree as ET\n"
            "def dump(e):\n"
            "    name = e.tag.split('}')[-1]\n"
            "    attrs = ''.join(' %s=%s' % kv for kv in e.attrib.items())\n"
            "    text = (e.text or '') + ''.join(c.tail or '' for c in e)\n"
            "    sys.stdout.write('%s%s |%s|\\n' % (name, attrs, text))\n"
            "    for c in e: dump(c)\n"
            "dump(ET.parse(sys.argv[1]).getroot())\n");
  const auto py = testutil::run_program(
      {"/usr/bin/python3", dir.at("dump.py"), dir.at("page.svg")}, dir.path(), "", 60000);
  ASSERT_EQ(py.status, 0) << py.err;

  plottest::XmlElement root;
  ASSERT_EQ(plottest::parse_xml(svg, root), "");
  // Equal output means the same elements, attributes and texts in the same order. Because the
  // Python side joins an element's text with its children's tails, XmlElement::text must hold all
  // of that text for the two to match.
  EXPECT_EQ(dump(root), py.out);

  for (const char* bad : {"cut.svg", "crossed.svg"}) {
    SCOPED_TRACE(bad);
    EXPECT_NE(plottest::parse_xml(dir.read(bad), root), "");
    const auto r = testutil::run_program(
        {"/usr/bin/python3", dir.at("dump.py"), dir.at(bad)}, dir.path(), "", 60000);
    // ET.parse raises on a malformed page, so the script exits non-zero.
    EXPECT_NE(r.status, 0);
  }
}

}  // namespace
}  // namespace plot
