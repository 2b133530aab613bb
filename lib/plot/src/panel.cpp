/*
 * Draws one plot panel into an SVG string, and builds the log and linear axes whose ticks it
 * draws. draw_panel fixes the order of the layers: the clip path, the `under` hook, the grid and
 * value labels, then the `under_curves` hook, the curves and the `in_frame` hook inside the clip
 * group, the `over` hook, the frame, the tick marks and the bottom labels. An axis keeps lo, hi
 * and each Tick.at in the same units (decades for a log axis), so x_at and y_at place ticks and
 * data alike. A panel with an empty clip_id gets no clip, and its fractions are clamped onto the
 * frame instead.
 */
#include "panel.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>

#include "svg_text.h"
#include "thinning.h"

namespace plot {

namespace {

const char* grid_colour(const Tick& t) { return t.major ? "#c4c4c4" : "#ebebeb"; }

// The grid, under the curves, each line on a whole pixel.
void put_grid(std::string& svg, const Panel& p) {
  const Frame& fr = p.frame;
  put(svg, "<g class=\"grid\" shape-rendering=\"crispEdges\">\n");
  for (const Tick& t : p.x.ticks) {
    // Rounding x − 0.5 and adding 0.5 puts each line on a pixel's centre, so crispEdges draws it
    // one pixel wide: 120.3 gives round(119.8) + 0.5 = 120.5.
    const double x = std::round(p.x_at(t.at) - 0.5) + 0.5;
    put(svg, "<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" stroke=\"%s\"/>\n", x, fr.top, x,
        fr.bottom, grid_colour(t));
  }
  for (const Tick& t : p.y.ticks) {
    const double y = std::round(p.y_at(t.at) - 0.5) + 0.5;
    put(svg, "<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"%s\"/>\n", fr.left, y,
        fr.right, y, grid_colour(t));
  }
  put(svg, "</g>\n");
}

// The value axis's labels left of the frame and its title turned up the
// page's left edge.
void put_value_labels(std::string& svg, const Panel& p) {
  put(svg, "<g class=\"value-labels\" text-anchor=\"end\">\n");
  for (const Tick& t : p.y.ticks) {
    if (t.label.empty()) continue;
    // The labels end 6 px left of the frame, and dy 0.35em centres each one on its tick's height.
    put(svg, "<text x=\"%d\" y=\"%.1f\" dy=\"0.35em\">%s</text>\n", p.frame.left - 6, p.y_at(t.at),
        escaped(t.label).c_str());
  }
  put(svg, "</g>\n");
  // The title is moved to x = 18 and the frame's middle height, then turned −90°, so it reads
  // bottom to top.
  put(svg,
      "<text class=\"axis-title\" transform=\"translate(18 %.1f) rotate(-90)\" "
      "text-anchor=\"middle\" dy=\"0.35em\">%s</text>\n",
      p.frame.top + p.height() / 2, escaped(p.y.title).c_str());
}

void put_curve(std::string& svg, const Panel& p, const Curve& c) {
  std::vector<double> xs(c.x.size());
  // The offsets are taken from the frame's left line, which is added back when the points are
  // written; thinning gets them together with the frame's width.
  for (std::size_t i = 0; i < xs.size(); ++i) xs[i] = p.x_offset(c.x[i]);
  std::vector<std::size_t> keep;
  if (c.thin) {
    keep = thin_columns(xs, c.y, p.frame.right - p.frame.left);
  } else {
    keep.resize(xs.size());
    for (std::size_t i = 0; i < keep.size(); ++i) keep[i] = i;
  }
  // With `dot` set, a curve reduced to one point becomes a circle of radius 2, because a polyline
  // of one point shows nothing.
  if (c.dot && keep.size() == 1) {
    put(svg, "<circle class=\"curve\"%s cx=\"%.1f\" cy=\"%.1f\" r=\"2\"/>\n", c.attributes.c_str(),
        p.left_line() + xs[keep[0]], p.y_at(c.y[keep[0]]));
    return;
  }
  // c.attributes is written as it stands, straight after the class attribute.
  put(svg, "<polyline class=\"curve\"%s points=\"", c.attributes.c_str());
  for (std::size_t k = 0; k < keep.size(); ++k) {
    put(svg, k == 0 ? "%.1f,%.1f" : " %.1f,%.1f", p.left_line() + xs[keep[k]], p.y_at(c.y[keep[k]]));
  }
  svg += "\"/>\n";
}

// The tick marks inside the frame along its bottom and left lines.
void put_tick_marks(std::string& svg, const Panel& p) {
  const Frame& fr = p.frame;
  put(svg, "<g class=\"tick-marks\" stroke=\"#000\" shape-rendering=\"crispEdges\">\n");
  for (const Tick& t : p.x.ticks) {
    const double x = std::round(p.x_at(t.at) - 0.5) + 0.5;
    // A mark off the frame's columns is skipped; the +1 also drops one on the left line itself, so
    // with left = 60 a mark at 60.5 is skipped.
    if (x < fr.left + 1 || x > fr.right) continue;
    // Major marks are 6 px long and minor ones 3, drawn up from the bottom line into the frame.
    put(svg, "<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\"/>\n", x, fr.bottom, x,
        fr.bottom - (t.major ? 6 : 3));
  }
  for (const Tick& t : p.y.ticks) {
    const double y = std::round(p.y_at(t.at) - 0.5) + 0.5;
    if (y < fr.top + 1 || y > fr.bottom) continue;
    put(svg, "<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\"/>\n", fr.left, y,
        fr.left + (t.major ? 6 : 3), y);
  }
  put(svg, "</g>\n");
}

void put_clip_path(std::string& svg, const Panel& p) {
  // The clip rectangle is the frame's own rectangle, the same one draw_panel draws as the frame.
  put(svg,
      "<clipPath id=\"%s\"><rect x=\"%.1f\" y=\"%.1f\" width=\"%.0f\" height=\"%.0f\"/></clipPath>\n",
      p.clip_id.c_str(), p.left_line(), p.top_line(), p.width(), p.height());
}

// The x axis's labels under the frame, and its title below them or among them.
void put_bottom_labels(std::string& svg, const Panel& p) {
  const BottomLabels& b = p.bottom;
  put(svg, "<g class=\"%s\" text-anchor=\"middle\">\n", b.group);
  for (const Tick& t : p.x.ticks) {
    if (t.label.empty()) continue;
    put(svg, "<text x=\"%.1f\" y=\"%d\">%s</text>\n", p.x_at(t.at), p.frame.bottom + b.label_dy,
        escaped(t.label).c_str());
  }
  const double centre = p.left_line() + p.width() / 2;
  const std::string title = escaped(p.x.title);
  // Among the labels, the title inherits the group's class and anchor; otherwise it follows the
  // closed group and sets its own anchor.
  if (b.title_among_labels) {
    put(svg, "<text class=\"axis-title\" x=\"%.1f\" y=\"%d\">%s</text>\n", centre,
        p.frame.bottom + b.title_dy, title.c_str());
    put(svg, "</g>\n");
  } else {
    put(svg, "</g>\n");
    put(svg, "<text class=\"axis-title\" x=\"%.1f\" y=\"%d\" text-anchor=\"middle\">%s</text>\n",
        centre, p.frame.bottom + b.title_dy, title.c_str());
  }
}

double fraction(double v, const Axis& a, bool clamped) {
  // 0 at lo and 1 at hi. When clamped, values outside the range sit on the frame's edge: lo 1 and
  // hi 3 (10 to 1000 on a log axis) with v = 4 gives 1.5, clamped to 1.
  const double f = (v - a.lo) / (a.hi - a.lo);
  return clamped ? std::clamp(f, 0.0, 1.0) : f;
}

}  // namespace

// The fractions are clamped only when the panel has no clip path to hide what lies outside the
// frame.
double Panel::x_fraction(double v) const { return fraction(v, x, clip_id.empty()); }
double Panel::y_fraction(double v) const { return fraction(v, y, clip_id.empty()); }

Axis log_axis(double vmin, double vmax, double length, double gap, std::string title) {
  // lo and hi become decades so they match Tick.at, which log_ticks gives as log10 of the value.
  return {std::log10(vmin), std::log10(vmax), log_ticks(vmin, vmax, length, gap), std::move(title)};
}

void add_labels(Axis& axis, const std::vector<double>& values, double length, double gap) {
  const double per_unit = length / (axis.hi - axis.lo);
  // eps is a billionth of the span, so that a value at either end of the range still counts after
  // log10 rounding.
  const double eps = 1e-9 * (axis.hi - axis.lo);
  for (const double v : values) {
    if (!(v > 0.0) || !std::isfinite(v)) continue;
    const double at = std::log10(v);
    if (at < axis.lo - eps || at > axis.hi + eps) continue;
    // A value closer than gap pixels to any labelled tick is dropped, including ticks added
    // earlier in this loop, so values earlier in the list win.
    const bool crowded = std::any_of(axis.ticks.begin(), axis.ticks.end(), [&](const Tick& t) {
      return !t.label.empty() && std::fabs(t.at - at) * per_unit < gap;
    });
    if (crowded) continue;
    // A tick already at the value takes the label instead of gaining a twin.
    auto same = std::find_if(axis.ticks.begin(), axis.ticks.end(),
                             [&](const Tick& t) { return std::fabs(t.at - at) <= eps; });
    if (same != axis.ticks.end()) {
      same->label = short_number(v);
      continue;
    }
    // upper_bound keeps the ticks sorted by position; the new tick is minor.
    axis.ticks.insert(std::upper_bound(axis.ticks.begin(), axis.ticks.end(), at,
                                       [](double a, const Tick& t) { return a < t.at; }),
                      Tick{at, false, short_number(v)});
  }
}

// The label of v as an axis shows it: `decimals` places, no "-0".
static std::string linear_label(double v, int decimals) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s = buf;
  // A text of only '-', '0' and '.' is zero, and loses its sign: "-0.00" becomes "0.00".
  if (s.find_first_not_of("-0.") == std::string::npos) return s[0] == '-' ? s.substr(1) : s;
  return s;
}

Axis linear_axis(double lo, double hi, double scale, double length, double gap, std::string title) {
  assert(lo < hi && std::isfinite(lo) && std::isfinite(hi) && length > 0.0 && gap > 0.0 && scale > 0.0);
  const double span = (hi - lo) * scale;
  // The finest step of 1, 2 or 5 times a power of ten whose labels keep the gap.
  const double least = span * gap / length;
  // With lo 0, hi 100, scale 1, length 500 and gap 40, least is 8; at k = 0, 1, 2 and 5 fall
  // short, and at k = 1 the step is 10 with 0 decimals.
  int k = static_cast<int>(std::floor(std::log10(least)));
  double step = 0.0;
  int decimals = 0;
  for (;; ++k) {
    bool found = false;
    for (const int d : {1, 2, 5}) {
      const double s = d * decade_value(k);
      if (s >= least) {
        step = s;
        // A step of 10^k with k < 0 needs −k places: 2e-2 is shown with 2.
        decimals = std::max(0, -k);
        found = true;
        break;
      }
    }
    if (found) break;
  }
  Axis a{lo, hi, {}, std::move(title)};
  // The ticks fall at whole multiples of the step in scaled units, and each one's position is
  // divided back by scale into axis units.
  const double first = std::ceil(lo * scale / step);
  const double last = std::floor(hi * scale / step);
  for (double n = first; n <= last; n += 1.0) {
    const double v = n * step;
    a.ticks.push_back({v / scale, true, linear_label(v, decimals)});
  }
  return a;
}

void draw_panel(std::string& svg, const Panel& p) {
  const bool clipped = !p.clip_id.empty();
  // Unless clip_in_panel is set, the clip path goes before the panel group.
  if (clipped && !p.clip_in_panel) put_clip_path(svg, p);
  put(svg, "<g class=\"panel\" id=\"%s\">\n", p.id.c_str());
  if (clipped && p.clip_in_panel) put_clip_path(svg, p);
  if (p.under) p.under(svg, p);
  if (p.grid) put_grid(svg, p);
  put_value_labels(svg, p);

  // Only the `under_curves` hook, the curves and the `in_frame` hook are clipped; the grid, the
  // labels and the `over` hook are not.
  if (clipped) put(svg, "<g clip-path=\"url(#%s)\">\n", p.clip_id.c_str());
  if (p.under_curves) p.under_curves(svg, p);
  for (const Curve& c : p.curves) put_curve(svg, p, c);
  if (p.in_frame) p.in_frame(svg, p);
  if (clipped) put(svg, "</g>\n");
  if (p.over) p.over(svg, p);

  // The frame is drawn after the curves so that its outline covers their ends, and the tick marks
  // come after it.
  put(svg,
      "<rect class=\"frame\" x=\"%.1f\" y=\"%.1f\" width=\"%.0f\" height=\"%.0f\" "
      "shape-rendering=\"crispEdges\"/>\n",
      p.left_line(), p.top_line(), p.width(), p.height());
  put_tick_marks(svg, p);
  if (p.bottom_labels) put_bottom_labels(svg, p);
  put(svg, "</g>\n");
}

}  // namespace plot
