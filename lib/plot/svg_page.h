// The page: three log-log panels, FFT magnitude, PSD and ESD, stacked over one
// frequency axis, written as SVG.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "result_files.h"

namespace plot {

// Where things go on the page, in pixels from its top left corner. A frame
// line is one pixel wide and lies on the pixel column or row given here.
namespace layout {
inline constexpr int kWidth = 960;
inline constexpr int kFrameLeft = 84;
inline constexpr int kPlotWidth = 852;  // also the number of pixel columns of a curve
inline constexpr int kFrameRight = kFrameLeft + kPlotWidth;
inline constexpr int kPanelHeight = 230;
inline constexpr int kPanelPitch = 264;  // heading strip 22, panel 230, gap 12
inline constexpr int kFirstFrameTop = 70;
inline constexpr int kPanels = 3;
inline constexpr int frame_top(int panel) { return kFirstFrameTop + panel * kPanelPitch; }
inline constexpr int frame_bottom(int panel) { return frame_top(panel) + kPanelHeight; }
inline constexpr int kHeight = frame_bottom(kPanels - 1) + 56;  // tick labels, axis title
static_assert(kHeight == 884);
}  // namespace layout

// Lines of one panel that a log-log panel cannot show, by reason. A line
// counts once, under the first reason that applies, frequency first.
struct LeftOut {
  std::size_t zero_freq = 0;   // the 0 Hz line
  std::size_t other_freq = 0;  // a negative, infinite or not-a-number frequency
  std::size_t zero = 0;
  std::size_t negative = 0;
  std::size_t nan = 0;
  std::size_t infinite = 0;
  std::size_t total() const { return zero_freq + other_freq + zero + negative + nan + infinite; }
};

// The points of one panel that can be drawn, as log10 of frequency and value.
struct PanelPoints {
  std::vector<double> logf;
  std::vector<double> logv;
  double vmin = 0.0;  // the smallest and largest value drawn
  double vmax = 0.0;
  LeftOut left_out;
};
PanelPoints drawable_points(const std::vector<double>& freq, const std::vector<double>& value);

// The panel's note on what it left out, "" when nothing was:
// "not drawn: the 0 Hz line; values: 3 zero, 1 NaN".
std::string left_out_note(const LeftOut& left_out);

// The overall rms of the record as the PSD gives it: the square root of the
// sum of PSD x delta f over the lines, delta f from the frequency column (the
// span of the frequencies over the number of steps). Lines whose PSD is not
// finite are left out of the sum and counted. `known` is false when there are
// fewer than two lines or the frequency step is not a positive number.
struct Rms {
  bool known = false;
  double value = 0.0;
  double df = 0.0;
  std::size_t left_out = 0;
};
Rms spectrum_rms(const std::vector<double>& freq, const std::vector<double>& psd);

struct PageOptions {
  std::string title;   // "" for the default, which names the source
  std::string source;  // the folder the files came from, "" for the working directory
  double fmin = 0.0;   // the frequency axis, Hz; 0 for the data's own range
  double fmax = 0.0;
};

// Writes the page for the files into svg. Returns "" or, when there is nothing
// to draw (no line with a positive, finite frequency in the range shown), the
// message saying so.
std::string render_page(const ResultFiles& files, std::string& svg, const PageOptions& options = {});

}  // namespace plot
