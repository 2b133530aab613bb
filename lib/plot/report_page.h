// The report page: the PSDs (or shock response spectra) of any number of
// records on one log-log panel, with a test profile, its tolerance lines and
// the verdict of each record, and a legend below that grows the page as the
// records need; for shock records, the time history of each above.
#pragma once

#include <string>
#include <vector>

#include "panel.h"
#include "profile.h"
#include "verdict.h"

namespace plot {

// The profile and the rules it is checked by, as drawn and judged.
struct ProfileCheck {
  Profile profile;
  std::string name;  // the file it came from
  Rules rules;
};

struct ReportOptions {
  std::string title;  // "" for the default, which names the inputs
  std::string units;  // the records' unit, "" for the one their params files give
  double fmin = 0.0;  // the frequency axis, Hz; 0 for the profile's band, else the data's
  double fmax = 0.0;
  int width = 960;    // the page, pixels; it grows taller when the legend needs it
  int height = 640;
  // The records as their envelope, one shaded band with its median, and only
  // the failing ones as curves; so too beyond kEnvelopeAbove records.
  bool envelope = false;
};

// The time history of a shock record, as its panel draws it: the lowest and
// highest sample of each pixel column.
struct TimeTrace {
  std::string name;
  std::size_t record = 0;  // the record whose curve's style it takes
  std::size_t style = 0;   // that style, as the page sets it
  double t0 = 0.0;  // s, the first and last sample's time
  double t1 = 0.0;
  std::vector<double> low;  // per column; NaN where no sample falls
  std::vector<double> high;
};

namespace report_layout {
inline constexpr int kMinWidth = 480;
inline constexpr int kMinHeight = 320;
inline constexpr int kFrameLeft = 84;
inline constexpr int kRightMargin = 24;
inline constexpr int kFrameTop = 48;
inline constexpr int kLegendRow = 18;
inline constexpr int kMinPlotHeight = 240;  // the panel never shrinks below
inline constexpr int kHeadRow = 19;  // a line of the title, or the verdict line under it
// The room under the spectrum panel that the page's height leaves to the
// legend: six lines (the profile, the analysis and two records); a longer
// legend makes the page taller, never the panel shorter.
inline constexpr int kLegendRoom = 6 * kLegendRow + 8;
inline constexpr int kTimePanelHeight = 110;
inline constexpr int kTimeColumns = 852;  // pixel columns of a time trace at most
// Beyond this many records a page draws their envelope: the curves' styles
// (ten colours, four dash patterns) tell no more apart.
inline constexpr std::size_t kEnvelopeAbove = 40;
inline constexpr const char* kEnvelopeFill = "#b9c3d3";
inline constexpr const char* kMedianColour = "#4d4d4d";
using plot::Frame;
inline constexpr const char* kProfileColour = "#007a3d";
inline constexpr const char* kOutsideColour = "#e00000";
// The i-th record's curve: a colour, and a dash pattern once the colours
// have all been used ("" for a solid line).
struct CurveStyle {
  const char* colour;
  const char* dash;
};
CurveStyle curve_style(std::size_t i);
}  // namespace report_layout

// What the page came to: its size and the spectrum panel's frame.
struct PageSize {
  int width = 0;
  int height = 0;
  report_layout::Frame frame{};
};

// The default title: "PSD of run1.psd.csv, run2.psd.csv" (a count beyond
// three names), the folder common to the records once (" in tests/"), with
// " against profile.txt" for a profile check.
std::string default_title(const std::vector<Record>& records, const ProfileCheck* check);

// "2 of 3 records pass", the line under the title of a checked page.
std::string pass_count_line(const std::vector<Verdict>& verdicts);

// The spectrum panel's height on a page `page_height` pixels high (as asked
// for; the page grows taller for a long legend): the same whatever the
// records, their names and their number.
int plot_height(int page_height, bool traces);

// Writes the page into svg. `verdicts` holds one verdict per record when
// `check` is given; `traces` the time histories drawn above (may be empty).
// Returns "" or, when there is nothing to draw (or no envelope to take of
// records on different frequency grids), why.
std::string render_report(const std::vector<Record>& records, const ProfileCheck* check,
                          const std::vector<Verdict>& verdicts, const std::vector<TimeTrace>& traces,
                          const ReportOptions& options, std::string& svg, PageSize* size = nullptr);

}  // namespace plot
