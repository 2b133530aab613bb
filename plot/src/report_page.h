// The report page: the PSDs of one or more records on one log-log panel, with
// a test profile, its tolerance lines and the verdict of each record.
#pragma once

#include <string>
#include <vector>

#include "profile.h"
#include "verdict.h"

namespace plot {

// The profile and its limits, as drawn and judged.
struct ProfileCheck {
  Profile profile;
  std::string name;  // the file it came from
  Tolerance tolerance{-3.0, 3.0};
  double rms_tolerance = 1.0;
};

struct ReportOptions {
  std::string title;  // "" for the default, which names the inputs
  double fmin = 0.0;  // the frequency axis, Hz; 0 for the profile's band, else the data's
  double fmax = 0.0;
  int width = 960;    // the page, pixels
  int height = 640;
};

namespace report_layout {
inline constexpr int kMinWidth = 480;
inline constexpr int kMinHeight = 320;
inline constexpr int kFrameLeft = 84;
inline constexpr int kRightMargin = 24;
inline constexpr int kFrameTop = 48;
inline constexpr int kLegendRow = 18;
// The panel's frame for a page of width x height with `rows` legend rows, in
// pixel columns and rows, as for the spectra page.
struct Frame {
  int left, top, right, bottom;
};
Frame frame(int width, int height, int rows);
inline constexpr const char* kProfileColour = "#007a3d";
inline constexpr const char* kOutsideColour = "#e00000";
// The colour of the i-th record's curve (repeats after eight).
const char* record_colour(std::size_t i);
}  // namespace report_layout

// The default title: "PSD of run1.psd.csv, run2.psd.csv" (a count beyond
// three names), with " against profile.txt" for a profile check.
std::string default_title(const std::vector<Record>& records, const ProfileCheck* check);

// Writes the page into svg. `verdicts` holds one verdict per record when
// `check` is given. Returns "" or, when there is nothing to draw, why.
std::string render_report(const std::vector<Record>& records, const ProfileCheck* check,
                          const std::vector<Verdict>& verdicts, const ReportOptions& options,
                          std::string& svg);

}  // namespace plot
