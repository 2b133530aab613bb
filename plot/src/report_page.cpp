/*
 * Builds the report page as SVG text appended to `svg`, in steps: the frequency range from the
 * options, the profile or the data; the log10 value range over what lies in it; the frame from
 * `frame()`; then grid, value labels, clipped curves, profile and tolerance lines,
 * out-of-tolerance dots, frequency labels and a legend carrying each record's rms and verdict.
 * Every y position comes from the same lf0/lf1 and lv0/lv1 ranges through `along`, so those ranges
 * must be final before anything is drawn. `render_report` returns "" on success, or a message when
 * there is nothing to draw or no room for it.
 */
#include "report_page.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "log_axis.h"
#include "svg_text.h"
#include "thinning.h"

namespace plot {

namespace report_layout {

// The space under the frame is 12 pixels, one 18-pixel row per legend entry, and 52 pixels for
// tick labels and the axis title. For example, 960 x 640 with 2 rows gives left 84, top 48, right
// 936 and bottom 640 - 12 - 36 - 52 = 540.
Frame frame(int width, int height, int rows) {
  // Under the frame: tick labels, the axis title, then the legend rows.
  return {kFrameLeft, kFrameTop, width - kRightMargin, height - 12 - rows * kLegendRow - 52};
}

const char* record_colour(std::size_t i) {
  static const char* const colours[8] = {"#1f4e9c", "#e07b00", "#8e44ad", "#8c564b",
                                         "#d6459b", "#17becf", "#7f7f7f", "#bcbd22"};
  // Colours repeat in order, so record 9 gets the same colour as record 1.
  return colours[i % 8];
}

}  // namespace report_layout

namespace {

using namespace report_layout;

// Where a log10 value lands on an axis of `length` pixels from lo to hi
// (log10 too); not clamped: the panel clips what lies outside.
double along(double v, double lo, double hi, double length) { return (v - lo) / (hi - lo) * length; }

// Empty when every counted line is invalid, which includes a verdict with no lines at all, since
// lowest_db and highest_db then describe nothing.
std::string level_range(const Verdict& v) {
  if (v.lines == v.invalid) return "";
  return signed_db(v.lowest_db) + " to " + signed_db(v.highest_db) + " dB";
}

}  // namespace

// With four or more records, only the first is named: records a, b, c, d give "PSD of a and 3 more
// records". An empty list gives just "PSD of ".
std::string default_title(const std::vector<Record>& records, const ProfileCheck* check) {
  std::string s = "PSD of ";
  if (records.size() <= 3) {
    for (std::size_t i = 0; i < records.size(); ++i) s += (i > 0 ? ", " : "") + records[i].name;
  } else {
    s += records[0].name + " and " + std::to_string(records.size() - 1) + " more records";
  }
  if (check != nullptr) s += " against " + check->name;
  return s;
}

std::string render_report(const std::vector<Record>& records, const ProfileCheck* check,
                          const std::vector<Verdict>& verdicts, const ReportOptions& options,
                          std::string& svg) {
  // Step 1: the frequency range.
  double fmin = options.fmin;
  double fmax = options.fmax;
  // An fmin or fmax of zero or below means "not given" and falls back to the profile's band when
  // checking, or else to the data's extremes.
  if (check != nullptr) {
    if (fmin <= 0.0) fmin = check->profile.fmin();
    if (fmax <= 0.0) fmax = check->profile.fmax();
  } else {
    // If no record holds a positive finite frequency, lo and hi stay infinite and the test below
    // rejects them.
    double lo = HUGE_VAL;
    double hi = -HUGE_VAL;
    for (const Record& r : records) {
      for (const double f : r.freq) {
        if (f > 0.0 && std::isfinite(f)) {
          lo = std::min(lo, f);
          hi = std::max(hi, f);
        }
      }
    }
    if (fmin <= 0.0) fmin = lo;
    if (fmax <= 0.0) fmax = hi;
  }
  // Written negated so that NaN fails too; a single frequency (fmin == fmax) and an infinite fmax
  // from the options are also rejected here.
  if (!(fmin < fmax) || !std::isfinite(fmax)) {
    return "no frequency range to draw: the records hold fewer than two positive frequencies "
           "there";
  }
  if (!resolvable_range(fmin, fmax)) {
    return "the frequencies from " + short_number(fmin) + " to " + short_number(fmax) +
           " Hz are too close together to draw apart (a part in 10^9 at least)";
  }
  const double lf0 = std::log10(fmin);
  const double lf1 = std::log10(fmax);

  // Step 2: the value range, from what lies in the frequency range, the
  // profile and its tolerance lines included.
  double lv0 = HUGE_VAL;
  double lv1 = -HUGE_VAL;
  // Non-finite logs are skipped, so zero, negative or overflowing levels never set the range.
  const auto take_log = [&](double lv) {
    if (!std::isfinite(lv)) return;
    lv0 = std::min(lv0, lv);
    lv1 = std::max(lv1, lv);
  };
  const auto take = [&](double v) { take_log(std::log10(v)); };
  for (const Record& r : records) {
    for (std::size_t i = 0; i < r.freq.size(); ++i) {
      const double v = r.psd[i];
      if (r.freq[i] >= fmin && r.freq[i] <= fmax && v > 0.0 && std::isfinite(v)) take(v);
    }
  }
  // Only the part of the profile inside the axis range counts: its level interpolated at both
  // ends, plus every breakpoint between them. Each level is shifted by the tolerance in decades,
  // so -3 dB adds -0.3 to the log.
  if (check != nullptr) {
    const Profile& p = check->profile;
    const double a = std::max(fmin, p.fmin());
    const double b = std::min(fmax, p.fmax());
    if (a <= b) {
      std::vector<double> levels = {profile_at(p, a), profile_at(p, b)};
      for (const Breakpoint& bp : p.points) {
        if (bp.freq >= a && bp.freq <= b) levels.push_back(bp.psd);
      }
      // In logs: a limit beyond the double range still has a place.
      for (const double v : levels) {
        take_log(std::log10(v) + check->tolerance.below / 10.0);
        take_log(std::log10(v) + check->tolerance.above / 10.0);
      }
    }
  }
  // lv0 above lv1 means take_log never ran, because both bounds still hold their infinite start
  // values.
  if (!(lv0 <= lv1)) return "no positive PSD in the frequency range: nothing to draw";
  // A range under one decade is widened to exactly one decade about its middle. For example, logs
  // -3 and -2.7 become -3.35 to -2.35.
  if (lv1 - lv0 < 1.0) {
    const double mid = (lv0 + lv1) / 2.0;
    lv0 = mid - 0.5;
    lv1 = mid + 0.5;
  }
  // A margin of 4% of the range is added at each end, so extreme points do not sit on the frame.
  const double pad = 0.04 * (lv1 - lv0);
  lv0 -= pad;
  lv1 += pad;
  // Levels beyond the double range are drawn on the frame.
  clamp_log_range(lv0, lv1);

  // Step 3: the layout.
  const int rows = static_cast<int>(records.size()) + (check != nullptr ? 1 : 0);
  const Frame fr = frame(options.width, options.height, rows);
  if (fr.bottom - fr.top < 120) {
    return "the page is too small for " + std::to_string(records.size()) +
           " records: give a larger --size";
  }
  // The half-pixel offset puts one-pixel strokes on pixel centres, so they are not smeared over
  // two columns.
  const double x0 = fr.left + 0.5;
  const double y0 = fr.bottom + 0.5;
  const double w = fr.right - fr.left;
  const double h = fr.bottom - fr.top;
  const auto px = [&](double logf) { return x0 + along(logf, lf0, lf1, w); };
  // SVG y grows downward, so values are measured up from the frame's bottom edge.
  const auto py = [&](double logv) { return y0 - along(logv, lv0, lv1, h); };
  const std::vector<Tick> fticks = log_ticks(fmin, fmax, w, 56.0);
  const std::vector<Tick> vticks = log_ticks(std::pow(10.0, lv0), std::pow(10.0, lv1), h, 16.0);
  const std::string title = options.title.empty() ? default_title(records, check) : options.title;

  open_page(svg, options.width, options.height);
  put(svg,
      "<style>\n"
      ".frame{fill:none;stroke:#000;stroke-width:1}\n"
      ".curve{fill:none;stroke-width:1;stroke-linejoin:round}\n"
      ".profile{fill:none;stroke:%s;stroke-width:2;stroke-linejoin:round}\n"
      ".tolerance{fill:none;stroke:%s;stroke-width:1.5;stroke-dasharray:7 4}\n"
      ".outside{fill:%s;stroke:none}\n"
      ".fail{fill:%s;font-weight:bold}\n"
      ".pass{font-weight:bold}\n"
      ".axis-title{font-size:13px}\n"
      ".title{font-size:15px;font-weight:bold}\n"
      "</style>\n",
      kProfileColour, kProfileColour, kOutsideColour, kOutsideColour);
  put_heading(svg, title, options.width, options.height, (fr.left + fr.right) / 2);
  put(svg, "<clipPath id=\"panel-clip\"><rect x=\"%.1f\" y=\"%.1f\" width=\"%.0f\" height=\"%.0f\"/></clipPath>\n",
      x0, fr.top + 0.5, w, h);

  put(svg, "<g class=\"panel\" id=\"psd\">\n");
  // Grid, under the curves.
  put(svg, "<g class=\"grid\" shape-rendering=\"crispEdges\">\n");
  for (const Tick& t : fticks) {
    // Snaps each grid line to the nearest pixel centre, for the same crisp one-pixel stroke.
    const double x = std::round(px(t.at) - 0.5) + 0.5;
    put(svg, "<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" stroke=\"%s\"/>\n", x, fr.top, x,
        fr.bottom, t.major ? "#c4c4c4" : "#ebebeb");
  }
  for (const Tick& t : vticks) {
    const double y = std::round(py(t.at) - 0.5) + 0.5;
    put(svg, "<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"%s\"/>\n", fr.left, y,
        fr.right, y, t.major ? "#c4c4c4" : "#ebebeb");
  }
  put(svg, "</g>\n");
  put(svg, "<g class=\"value-labels\" text-anchor=\"end\">\n");
  for (const Tick& t : vticks) {
    if (t.label.empty()) continue;
    put(svg, "<text x=\"%d\" y=\"%.1f\" dy=\"0.35em\">%s</text>\n", fr.left - 6, py(t.at),
        escaped(t.label).c_str());
  }
  put(svg, "</g>\n");
  put(svg,
      "<text class=\"axis-title\" transform=\"translate(18 %.1f) rotate(-90)\" "
      "text-anchor=\"middle\" dy=\"0.35em\">PSD (units^2/Hz)</text>\n",
      fr.top + h / 2);

  // Everything drawn from here to the matching close is clipped to the frame, so curve ends beyond
  // fmin or fmax are cut at its edge.
  put(svg, "<g clip-path=\"url(#panel-clip)\">\n");
  // Step 4: the curves: the lines in the range and the one either side of
  // it, so that a curve runs to the frame.
  for (std::size_t k = 0; k < records.size(); ++k) {
    const Record& r = records[k];
    std::vector<double> xs;
    std::vector<double> ys;
    // `before` starts at size(), meaning "none", and ends as the last drawable line below fmin. It
    // is pushed ahead of the first in-range line, and the loop stops after the first line past
    // fmax, so the curve reaches both edges of the frame.
    std::size_t before = r.freq.size();
    for (std::size_t i = 0; i < r.freq.size(); ++i) {
      const double f = r.freq[i];
      const double v = r.psd[i];
      if (!(f > 0.0) || !std::isfinite(f) || !(v > 0.0) || !std::isfinite(v)) continue;
      if (f < fmin) {
        before = i;
        continue;
      }
      if (xs.empty() && before != r.freq.size()) {
        xs.push_back(along(std::log10(r.freq[before]), lf0, lf1, w));
        ys.push_back(std::log10(r.psd[before]));
      }
      // xs holds offsets from the frame's left edge, the form thin_columns takes alongside the
      // width. x0 is added only on output.
      xs.push_back(along(std::log10(f), lf0, lf1, w));
      ys.push_back(std::log10(v));
      if (f > fmax) break;
    }
    // keep lists indices into xs and ys, and the points are written in that order.
    const std::vector<std::size_t> keep = thin_columns(xs, ys, fr.right - fr.left);
    put(svg, "<polyline class=\"curve\" stroke=\"%s\" points=\"", record_colour(k));
    for (std::size_t j = 0; j < keep.size(); ++j) {
      put(svg, j == 0 ? "%.1f,%.1f" : " %.1f,%.1f", x0 + xs[keep[j]], py(ys[keep[j]]));
    }
    svg += "\"/>\n";
  }

  // Step 5: the profile and its tolerance lines, straight between the
  // breakpoints as on the log-log axes of the profile itself.
  if (check != nullptr) {
    // The tolerance lines are drawn first, so the solid profile line sits on top of them. Each
    // line is the profile shifted by db/10 in log10.
    const struct {
      const char* cls;
      double db;
    } lines[3] = {{"tolerance", check->tolerance.below},
                  {"tolerance", check->tolerance.above},
                  {"profile", 0.0}};
    for (const auto& l : lines) {
      put(svg, "<polyline class=\"%s\" points=\"", l.cls);
      for (std::size_t j = 0; j < check->profile.points.size(); ++j) {
        const Breakpoint& b = check->profile.points[j];
        put(svg, j == 0 ? "%.1f,%.1f" : " %.1f,%.1f", px(std::log10(b.freq)),
            py(std::log10(b.psd) + l.db / 10.0));
      }
      svg += "\"/>\n";
    }
    // Step 6: the lines outside the tolerance, the furthest out of each
    // record in each pixel column.
    put(svg, "<g class=\"outside-marks\">\n");
    const Profile& p = check->profile;
    for (const Record& r : records) {
      // For each record, keyed by pixel column: the largest excess found there and its line index.
      // std::map visits the columns in ascending order, and a zero start value means only a
      // positive excess ever fills a slot.
      std::map<long, std::pair<double, std::size_t>> worst;
      for (std::size_t i = 0; i < r.freq.size(); ++i) {
        const double f = r.freq[i];
        const double v = r.psd[i];
        // Only lines inside both the profile's band and the drawn range are judged.
        if (!(f >= p.fmin() && f <= p.fmax() && f >= fmin && f <= fmax)) continue;
        if (!(v > 0.0) || !std::isfinite(v)) continue;
        const double db = psd_db(v, profile_at(p, f));
        // The distance in dB beyond the nearer limit. With a tolerance of -3 to +3, a line at +4.5
        // dB has an excess of 1.5, and a line at -1 dB has none.
        const double excess = db > check->tolerance.above   ? db - check->tolerance.above
                              : db < check->tolerance.below ? check->tolerance.below - db
                                                            : 0.0;
        if (excess <= 0.0) continue;
        const long col = std::lround(std::floor(along(std::log10(f), lf0, lf1, w)));
        auto& slot = worst[col];
        if (excess > slot.first) slot = {excess, i};
      }
      for (const auto& [col, e] : worst) {
        put(svg, "<circle class=\"outside\" cx=\"%.1f\" cy=\"%.1f\" r=\"2.5\"/>\n",
            px(std::log10(r.freq[e.second])), py(std::log10(r.psd[e.second])));
      }
    }
    put(svg, "</g>\n");
  }
  // Ends the clipped group, so the frame drawn next lies over the curve ends.
  put(svg, "</g>\n");

  put(svg,
      "<rect class=\"frame\" x=\"%.1f\" y=\"%.1f\" width=\"%.0f\" height=\"%.0f\" "
      "shape-rendering=\"crispEdges\"/>\n",
      x0, fr.top + 0.5, w, h);
  put(svg, "<g class=\"frequency-labels\" text-anchor=\"middle\">\n");
  for (const Tick& t : fticks) {
    if (t.label.empty()) continue;
    put(svg, "<text x=\"%.1f\" y=\"%d\">%s</text>\n", px(t.at), fr.bottom + 18,
        escaped(t.label).c_str());
  }
  put(svg, "</g>\n");
  put(svg,
      "<text class=\"axis-title\" x=\"%.1f\" y=\"%d\" text-anchor=\"middle\">"
      "Frequency (Hz)</text>\n",
      x0 + w / 2, fr.bottom + 40);
  put(svg, "</g>\n");

  // Step 7: the legend, one row per record and one for the profile, with
  // each record's verdict.
  put(svg, "<g class=\"legend\">\n");
  // The first legend row is centred 52 + 9 pixels below the frame, the same 52 pixels that frame()
  // leaves for labels and the axis title.
  int y = fr.bottom + 52 + kLegendRow / 2;
  const auto swatch = [&](const char* cls, const char* colour) {
    put(svg, "<line class=\"%s\" x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\"%s%s%s/>\n", cls,
        fr.left, y, fr.left + 28, y, colour != nullptr ? " stroke=\"" : "",
        colour != nullptr ? colour : "", colour != nullptr ? "\"" : "");
  };
  if (check != nullptr) {
    swatch("profile", nullptr);
    const std::string s = "profile " + check->name + ", rms " +
                          short_number(profile_rms(check->profile)) + " units, " +
                          short_number(check->profile.fmin()) + " to " +
                          short_number(check->profile.fmax()) + " Hz; tolerance " +
                          tolerance_text(check->tolerance) + " (dashed); outside: red dots";
    put(svg, "<text x=\"%d\" y=\"%d\" dy=\"0.35em\">%s</text>\n", fr.left + 36, y,
        escaped(s).c_str());
    y += kLegendRow;
  }
  for (std::size_t k = 0; k < records.size(); ++k) {
    const Record& r = records[k];
    swatch("curve", record_colour(k));
    // The rms is taken over every line of the record, since the band runs from -inf to +inf.
    const PsdRms rms = psd_rms(r.freq, r.psd, -HUGE_VAL, HUGE_VAL);
    std::string s = r.name + ", rms " + (rms.known ? short_number(rms.value) + " units" : "unknown");
    put(svg, "<text x=\"%d\" y=\"%d\" dy=\"0.35em\">%s", fr.left + 36, y, escaped(s).c_str());
    // The guard on k skips the verdict for any record beyond the end of `verdicts`.
    if (check != nullptr && k < verdicts.size()) {
      const Verdict& v = verdicts[k];
      const bool pass = v.passes(check->rms_tolerance);
      std::string detail;
      if (v.lines == 0) {
        detail = ": no line in the profile's band";
      } else {
        char share[32];
        // The share is floored to a tenth of a percent, so 9995 lines within out of 10000 shows
        // 99.9%, and 100.0% appears only when every line is within.
        std::snprintf(share, sizeof share, "%.1f%%",
                      std::floor(1000.0 * static_cast<double>(v.within) /
                                 static_cast<double>(v.lines)) / 10.0);
        detail = ": " + std::string(share) + " of lines within";
        const std::string levels = level_range(v);
        if (!levels.empty()) detail += ", levels " + levels;
        if (v.rms.known) detail += ", band rms " + signed_db(v.rms_db) + " dB";
      }
      put(svg, "%s <tspan class=\"%s\">%s</tspan>", escaped(detail).c_str(),
          pass ? "pass" : "fail", pass ? "pass" : "FAIL");
    }
    put(svg, "</text>\n");
    y += kLegendRow;
  }
  put(svg, "</g>\n");
  // Closes the page started by open_page. The function returns "" only after this line.
  put(svg, "</svg>\n");
  return "";
}

}  // namespace plot
