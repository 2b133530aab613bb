#include "panel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "xml_reader.h"

namespace plot {
namespace {

using plottest::XmlElement;

// A panel of 400 x 200 pixels: 1 to 100 Hz along, 0.1 to 10 up.
Panel small_panel() {
  Panel p;
  p.id = "p";
  p.frame = {100, 50, 500, 250};
  p.x = log_axis(1.0, 100.0, 400, kFrequencyLabelGap, "Frequency (Hz)");
  p.y = log_axis(0.1, 10.0, 200, kValueLabelGap, "Level");
  return p;
}

// The panel drawn alone, read back: its root holds the clip path, if any,
// and the panel's group.
XmlElement drawn(const Panel& p) {
  std::string svg = "<svg>\n";
  draw_panel(svg, p);
  svg += "</svg>\n";
  XmlElement root;
  EXPECT_EQ(plottest::parse_xml(svg, root), "") << svg;
  return root;
}

const XmlElement* first(const XmlElement& e, const std::string& name, const std::string& cls = "") {
  std::vector<const XmlElement*> all;
  e.descendants(all);
  for (const XmlElement* d : all) {
    if (d->name != name) continue;
    if (cls.empty() || (d->attr("class") != nullptr && *d->attr("class") == cls)) return d;
  }
  return nullptr;
}

std::vector<std::pair<double, double>> points_of(const XmlElement& polyline) {
  std::vector<std::pair<double, double>> out;
  std::istringstream in(*polyline.attr("points"));
  double x = 0, y = 0;
  char comma = 0;
  while (in >> x >> comma >> y) out.emplace_back(x, y);
  return out;
}

TEST(PlotPanelDrawer, PointsBeyondTheAxesAreClippedOrPinnedToTheFrame) {
  // 10 Hz at 1, then 1000 Hz (a decade beyond the axis) and a level of 0.01
  // (a decade under it).
  struct Case {
    const char* clip_id;
    double beyond_x;  // the 1000 Hz point's x
    double under_y;   // the 0.01 point's y
  };
  const Case cases[] = {
      {"c", 100.5 + 1.5 * 400, 250.5 + 100},  // cut off by the clip path
      {"", 500.5, 250.5},                      // on the frame's right and bottom lines
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clip_id);
    Panel p = small_panel();
    p.clip_id = c.clip_id;
    p.curves.push_back({{1.0, 3.0, 1.0}, {0.0, 0.0, -2.0}, "", false, false});
    const XmlElement root = drawn(p);
    const XmlElement* line = first(root, "polyline", "curve");
    ASSERT_NE(line, nullptr);
    const auto pts = points_of(*line);
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_EQ(pts[0], std::make_pair(300.5, 150.5));
    EXPECT_EQ(pts[1], std::make_pair(c.beyond_x, 150.5));
    EXPECT_EQ(pts[2], std::make_pair(300.5, c.under_y));

    const XmlElement* clip = first(root, "clipPath");
    if (*c.clip_id == '\0') {
      EXPECT_EQ(clip, nullptr);
      continue;
    }
    // The clip path is the frame's rectangle, and the curve lies in the group
    // it clips.
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(*clip->attr("id"), "c");
    const XmlElement& rect = clip->children.at(0);
    const XmlElement* frame = first(root, "rect", "frame");
    ASSERT_NE(frame, nullptr);
    for (const char* a : {"x", "y", "width", "height"}) EXPECT_EQ(*rect.attr(a), *frame->attr(a)) << a;
    const XmlElement* clipped = nullptr;
    std::vector<const XmlElement*> all;
    root.descendants(all);
    for (const XmlElement* e : all) {
      if (e->attr("clip-path") != nullptr) clipped = e;
    }
    ASSERT_NE(clipped, nullptr);
    EXPECT_EQ(*clipped->attr("clip-path"), "url(#c)");
    EXPECT_NE(first(*clipped, "polyline", "curve"), nullptr);
  }
}

TEST(PlotPanelDrawer, AGridLineAtEveryTickAndLabelsAtEveryDecade) {
  Panel p = small_panel();
  p.x = log_axis(1.0, 1000.0, 400, kFrequencyLabelGap, "Frequency (Hz)");
  const XmlElement root = drawn(p);
  const XmlElement* grid = first(root, "g", "grid");
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->children.size(), p.x.ticks.size() + p.y.ticks.size());
  // The decades' lines, darker, on whole pixels a third of the width apart.
  std::vector<std::string> decades;
  for (const XmlElement& l : grid->children) {
    if (*l.attr("stroke") == "#c4c4c4" && *l.attr("x1") == *l.attr("x2")) decades.push_back(*l.attr("x1"));
  }
  EXPECT_EQ(decades, (std::vector<std::string>{"100.5", "233.5", "367.5", "500.5"}));
  const XmlElement* labels = first(root, "g", "frequency-labels");
  ASSERT_NE(labels, nullptr);
  std::vector<std::string> texts;
  for (const XmlElement& t : labels->children) texts.push_back(t.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"1", "10", "100", "1000"}));
  const XmlElement* values = first(root, "g", "value-labels");
  ASSERT_NE(values, nullptr);
  texts.clear();
  for (const XmlElement& t : values->children) texts.push_back(t.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"0.1", "1", "10"}));

  // Without its bottom labels (a panel stacked over another) the axis has no
  // labels and no title under it; the grid stays.
  p.bottom_labels = false;
  const XmlElement bare = drawn(p);
  EXPECT_EQ(first(bare, "g", "frequency-labels"), nullptr);
  EXPECT_NE(first(bare, "g", "grid"), nullptr);
}

TEST(PlotPanelDrawer, CurvesAreThinnedToTheColumnsAndALonePointIsADot) {
  // 8000 points over 400 columns, each column's levels from 0.5 to 2: two
  // points a column, its lowest and highest.
  Panel p = small_panel();
  Curve c;
  for (int i = 0; i < 8000; ++i) {
    c.x.push_back(2.0 * (i + 0.5) / 8000.0);
    c.y.push_back(std::log10(i % 20 == 7 ? 2.0 : i % 20 == 3 ? 0.5 : 1.0));
  }
  p.curves.push_back(c);
  const XmlElement root = drawn(p);
  const XmlElement* line = first(root, "polyline", "curve");
  ASSERT_NE(line, nullptr);
  const auto pts = points_of(*line);
  EXPECT_EQ(pts.size(), 800u);
  const double low = 150.5 - std::log10(0.5) * 100;
  const double high = 150.5 - std::log10(2.0) * 100;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    EXPECT_NEAR(pts[i].second, i % 2 == 0 ? low : high, 0.051) << i;
  }

  // A single point: a dot when the curve asks for one, else a polyline.
  for (const bool dot : {true, false}) {
    Panel q = small_panel();
    q.curves.push_back({{1.0}, {0.0}, " stroke=\"#e07b00\"", true, dot});
    const XmlElement r = drawn(q);
    const XmlElement* circle = first(r, "circle", "curve");
    EXPECT_EQ(circle != nullptr, dot);
    EXPECT_EQ(first(r, "polyline", "curve") != nullptr, !dot);
    if (circle != nullptr) {
      EXPECT_EQ(*circle->attr("stroke"), "#e07b00");
    }
  }
}

TEST(PlotPanelDrawer, ThePagesLayersInTheirPlaces) {
  // Under the grid; after the curves inside the clip; after the clip, before
  // the frame.
  Panel p = small_panel();
  p.clip_id = "c";
  p.curves.push_back({{0.0, 2.0}, {0.0, 0.0}, "", true, false});
  p.under = [](std::string& svg, const Panel&) { svg += "<g id=\"under\"/>\n"; };
  p.in_frame = [](std::string& svg, const Panel&) { svg += "<g id=\"in\"/>\n"; };
  p.over = [](std::string& svg, const Panel&) { svg += "<g id=\"over\"/>\n"; };
  std::string svg;
  draw_panel(svg, p);
  const auto at = [&svg](const char* s) { return svg.find(s); };
  EXPECT_LT(at("<clipPath"), at("<g class=\"panel\""));
  EXPECT_LT(at("<g class=\"panel\""), at("id=\"under\""));
  EXPECT_LT(at("id=\"under\""), at("class=\"grid\""));
  EXPECT_LT(at("clip-path="), at("class=\"curve\""));
  EXPECT_LT(at("class=\"curve\""), at("id=\"in\""));
  EXPECT_LT(at("id=\"in\""), at("</g>\n<g id=\"over\""));
  EXPECT_LT(at("id=\"over\""), at("class=\"frame\""));
  EXPECT_LT(at("class=\"frame\""), at("frequency-labels"));

  // A clip path of the panel's own, first in its group; the title among the
  // labels, in their group.
  p.clip_in_panel = true;
  p.bottom = {"time-labels", 16, 16, true};
  svg.clear();
  draw_panel(svg, p);
  EXPECT_LT(at("<g class=\"panel\""), at("<clipPath"));
  const std::size_t group = at("<g class=\"time-labels\"");
  ASSERT_NE(group, std::string::npos);
  EXPECT_LT(group, at("class=\"axis-title\" x="));
  EXPECT_EQ(svg.substr(svg.size() - 10), "</g>\n</g>\n");
}

// The labels an axis shows, in order.
std::vector<std::string> labels_of(const Axis& a) {
  std::vector<std::string> out;
  for (const Tick& t : a.ticks) {
    if (!t.label.empty()) out.push_back(t.label);
  }
  return out;
}

TEST(PanelAxis, BandEndsAndBreakpointsLabelledWhereTheyFit) {
  struct Case {
    double lo, hi;
    std::vector<double> extra;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      // The band's ends beside the decades; 1000 taken already.
      {20, 2000, {20, 2000, 1000}, {"20", "100", "1000", "2000"}},
      // 80 Hz lies 36 pixels from 100 at 852 / log10(150) pixels a decade:
      // too close to label; 500 is far enough from both decades.
      {10, 1500, {10, 1500, 80, 500}, {"10", "100", "500", "1000", "1500"}},
      // Outside the axis: nothing.
      {20, 2000, {5, 5000}, {"100", "1000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hi);
    Axis a = log_axis(c.lo, c.hi, 852, kFrequencyLabelGap, "f");
    add_labels(a, c.extra, 852, kFrequencyLabelGap);
    EXPECT_EQ(labels_of(a), c.labels);
    for (std::size_t i = 1; i < a.ticks.size(); ++i) EXPECT_LT(a.ticks[i - 1].at, a.ticks[i].at);
  }
}

TEST(PanelAxis, LinearTicksOnRoundNumbers) {
  struct Case {
    double lo, hi, scale, length, gap;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      // 0.2 s in ms over 852 pixels, labels 80 apart: every 20 ms.
      {0.0, 0.19995, 1000, 852, 80, {"0", "20", "40", "60", "80", "100", "120", "140", "160", "180"}},
      // A level from -5.3 to 55.3 on 110 pixels, labels 22 apart: every 20.
      {-5.3, 55.3, 1, 110, 22, {"0", "20", "40"}},
      // A long record in s, with decimals where the step needs them.
      {1.0, 2.0, 1, 852, 80, {"1.0", "1.1", "1.2", "1.3", "1.4", "1.5", "1.6", "1.7", "1.8", "1.9", "2.0"}},
      // Below zero, and no "-0".
      {-0.004, 0.0041, 1, 400, 80, {"-0.004", "-0.002", "0.000", "0.002", "0.004"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hi);
    EXPECT_EQ(labels_of(linear_axis(c.lo, c.hi, c.scale, c.length, c.gap, "t")), c.labels);
  }
}

}  // namespace
}  // namespace plot
