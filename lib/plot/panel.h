// One panel of a page: its frame, an axis along the bottom and one up the
// left with their grid, tick labels and titles, and its curves, as SVG. Every
// panel of every page is drawn here: the three spectra of quarn's results,
// the report's spectrum and its time history.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "log_axis.h"

namespace plot {

// A panel's frame in pixels from the page's top left corner: the columns and
// rows its lines lie on. A frame line is one pixel wide.
struct Frame {
  int left, top, right, bottom;
};

// An axis from lo to hi in its own units: log10 of the value on a log axis,
// the value itself on a linear one. Its ticks are in the same units.
struct Axis {
  double lo = 0.0;
  double hi = 1.0;
  std::vector<Tick> ticks;  // a grid line each, and a label where they have one
  std::string title;
};

// How densely the tick labels of a log axis lie: pixels between them, along
// the frequency axis and up the value axis.
inline constexpr double kFrequencyLabelGap = 56.0;
inline constexpr double kValueLabelGap = 16.0;

// The log axis of the values vmin to vmax on `length` pixels, labelled at
// least `gap` pixels apart. Requires 0 < vmin < vmax, both finite.
Axis log_axis(double vmin, double vmax, double length, double gap, std::string title);

// Labels the values (in the axis's own units, not log10) that lie inside a
// log axis `length` pixels long, each where no label lies within `gap`
// pixels of it, in the order given: an unlabelled tick there takes the label,
// else a tick is added. Ticks stay in increasing order.
void add_labels(Axis& axis, const std::vector<double>& values, double length, double gap);

// Gaps between the labels of a linear axis: along the time panel's bottom,
// and up its level axis.
inline constexpr double kTimeLabelGap = 80.0;
inline constexpr double kLevelLabelGap = 22.0;

// A linear axis from lo to hi, its ticks on whole multiples of 1, 2 or 5
// times a power of ten (of the values times `scale`, as its labels show
// them), the finest whose labels lie at least `gap` pixels apart on
// `length` pixels. Requires lo < hi, both finite, and length, gap, scale > 0.
Axis linear_axis(double lo, double hi, double scale, double length, double gap, std::string title);

// One curve: points in the axes' units, joined in their order.
struct Curve {
  std::vector<double> x;
  std::vector<double> y;
  std::string attributes;  // more attributes of its element: " stroke=\"#e07b00\""
  bool thin = true;  // only the lowest and highest point of each pixel column drawn
  bool dot = false;  // a single point drawn as a dot, which a polyline does not show
};

// The labels under the frame: the tick labels' group and the axis title.
struct BottomLabels {
  const char* group = "frequency-labels";  // the class of the labels' group
  int label_dy = 18;  // the labels' baseline below the frame's bottom row
  int title_dy = 42;  // and the title's
  // The title on the labels' line, in their group between them, where a short
  // panel has no room for a line of its own.
  bool title_among_labels = false;
};

struct Panel;
// What a page adds to a panel, placed by the panel's scale.
using PanelLayer = std::function<void(std::string& svg, const Panel& panel)>;

struct Panel {
  std::string id;  // the panel group's id
  Frame frame{};
  Axis x;  // along the bottom
  Axis y;  // up the left
  std::vector<Curve> curves;
  bool grid = true;  // a grid line at every tick of both axes
  bool bottom_labels = true;  // the x axis's labels and title; none under a panel stacked above another
  BottomLabels bottom;
  // Points beyond the axes: with no clip_id they are drawn on the frame's edge
  // (a page whose axes hold every point); else the clip path of that id cuts
  // them off at the frame, defined just before the panel's group or, with
  // clip_in_panel, as its first element.
  std::string clip_id;
  bool clip_in_panel = false;
  // The page's own parts, each in its place: first in the panel's group,
  // under the grid (headings, reference lines); after the curves and clipped
  // with them (a profile, marks on the curves); then unclipped, under the
  // frame's line (notes at the frame's edge).
  PanelLayer under;
  PanelLayer under_curves;  // clipped with the curves, under them (a shaded band)
  PanelLayer in_frame;
  PanelLayer over;

  // The fraction of the way from an axis's lo to its hi that v lies at,
  // clamped to the frame when there is no clip path.
  double x_fraction(double v) const;
  double y_fraction(double v) const;
  // Pixels: the frame lines' centres and its size.
  double left_line() const { return frame.left + 0.5; }
  double top_line() const { return frame.top + 0.5; }
  double bottom_line() const { return frame.bottom + 0.5; }
  double width() const { return frame.right - frame.left; }
  double height() const { return frame.bottom - frame.top; }
  // Where x-axis value v lies from the frame's left line, and on the page.
  double x_offset(double v) const { return x_fraction(v) * width(); }
  double x_at(double v) const { return left_line() + x_offset(v); }
  double y_at(double v) const { return bottom_line() - y_fraction(v) * height(); }
};

// Appends the panel to svg: [its clip path,] its group with the page's `under`
// layer, the grid, the value labels and title, the curves (thinned to the
// frame's pixel columns) and the `in_frame` layer, the `over` layer, the
// frame, its tick marks (longer at a major tick), and the labels and title
// under it.
void draw_panel(std::string& svg, const Panel& panel);

}  // namespace plot
