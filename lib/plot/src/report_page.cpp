#include "report_page.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "log_axis.h"
#include "svg_text.h"
#include "text_fit.h"
#include "thinning.h"

namespace plot {

namespace report_layout {

CurveStyle curve_style(std::size_t i) {
  // Neither the profile's green nor the marks' red.
  static const char* const colours[10] = {"#1f4e9c", "#e07b00", "#8e44ad", "#8c564b", "#d6459b",
                                          "#17becf", "#7f7f7f", "#bcbd22", "#000000", "#5a9bd4"};
  static const char* const dashes[4] = {"", "8 3", "2 2", "10 3 2 3"};
  return {colours[i % 10], dashes[(i / 10) % 4]};
}

}  // namespace report_layout

namespace {

using namespace report_layout;

constexpr double kFont = 12.0;
constexpr double kTitleFont = 15.0 * 1.1;  // bold

// Where a log10 value lands on an axis of `length` pixels from lo to hi
// (log10 too); not clamped: the panel clips what lies outside.
double along(double v, double lo, double hi, double length) { return (v - lo) / (hi - lo) * length; }

void put_style_attrs(std::string& svg, std::size_t k) {
  const CurveStyle s = curve_style(k);
  put(svg, " stroke=\"%s\"", s.colour);
  if (s.dash[0] != '\0') put(svg, " stroke-dasharray=\"%s\"", s.dash);
}

// A log-log panel: what it shows and where.
struct LogPanel {
  Frame fr;
  double fmin, fmax;  // the frequency axis's ends, Hz
  double lf0, lf1;    // and their log10
  double lv0, lv1;  // log10 of the value axis's ends
  std::string value_title;
};

// The panel's axes, grid, labels, frame, curves, profile with its limits and
// the marks of the lines outside: the one drawing of a spectrum panel.
void draw_log_panel(std::string& svg, const LogPanel& pn, const std::vector<Record>& records,
                    const ProfileCheck* check, const std::vector<Verdict>& verdicts) {
  const Frame& fr = pn.fr;
  const double x0 = fr.left + 0.5;
  const double y0 = fr.bottom + 0.5;
  const double w = fr.right - fr.left;
  const double h = fr.bottom - fr.top;
  const auto px = [&](double logf) { return x0 + along(logf, pn.lf0, pn.lf1, w); };
  const auto py = [&](double logv) { return y0 - along(logv, pn.lv0, pn.lv1, h); };
  const double fmin = pn.fmin;
  const double fmax = pn.fmax;
  const std::vector<Tick> fticks = log_ticks(fmin, fmax, w, 56.0);
  const std::vector<Tick> vticks = log_ticks(std::pow(10.0, pn.lv0), std::pow(10.0, pn.lv1), h, 16.0);

  put(svg, "<clipPath id=\"panel-clip\"><rect x=\"%.1f\" y=\"%.1f\" width=\"%.0f\" height=\"%.0f\"/></clipPath>\n",
      x0, fr.top + 0.5, w, h);
  put(svg, "<g class=\"panel\" id=\"%s\">\n", !records.empty() && records[0].srs ? "srs" : "psd");
  put(svg, "<g class=\"grid\" shape-rendering=\"crispEdges\">\n");
  for (const Tick& t : fticks) {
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
      "text-anchor=\"middle\" dy=\"0.35em\">%s</text>\n",
      fr.top + h / 2, escaped(pn.value_title).c_str());

  put(svg, "<g clip-path=\"url(#panel-clip)\">\n");
  // The curves: the lines in the range and the one either side of it, so
  // that a curve runs to the frame.
  for (std::size_t k = 0; k < records.size(); ++k) {
    const Record& r = records[k];
    std::vector<double> xs;
    std::vector<double> ys;
    std::size_t before = r.freq.size();
    for (std::size_t i = 0; i < r.freq.size(); ++i) {
      const double f = r.freq[i];
      const double v = r.value[i];
      if (!(f > 0.0) || !std::isfinite(f) || !(v > 0.0) || !std::isfinite(v)) continue;
      if (f < fmin) {
        before = i;
        continue;
      }
      if (xs.empty() && before != r.freq.size()) {
        xs.push_back(along(std::log10(r.freq[before]), pn.lf0, pn.lf1, w));
        ys.push_back(std::log10(r.value[before]));
      }
      xs.push_back(along(std::log10(f), pn.lf0, pn.lf1, w));
      ys.push_back(std::log10(v));
      if (f > fmax) break;
    }
    const std::vector<std::size_t> keep = thin_columns(xs, ys, fr.right - fr.left);
    put(svg, "<polyline class=\"curve\"");
    put_style_attrs(svg, k);
    svg += " points=\"";
    for (std::size_t j = 0; j < keep.size(); ++j) {
      put(svg, j == 0 ? "%.1f,%.1f" : " %.1f,%.1f", x0 + xs[keep[j]], py(ys[keep[j]]));
    }
    svg += "\"/>\n";
  }

  std::size_t left_out = 0;
  std::size_t right_out = 0;
  if (check != nullptr) {
    // The profile and its limits, straight between the breakpoints as on the
    // log-log axes of the profile itself.
    const double per_db = db_per_decade(!records.empty() && records[0].srs);
    const struct {
      const char* cls;
      double db;
    } lines[3] = {{"tolerance", check->rules.tolerance.below},
                  {"tolerance", check->rules.tolerance.above},
                  {"profile", 0.0}};
    for (const auto& l : lines) {
      put(svg, "<polyline class=\"%s\" points=\"", l.cls);
      for (std::size_t j = 0; j < check->profile.points.size(); ++j) {
        const Breakpoint& b = check->profile.points[j];
        put(svg, j == 0 ? "%.1f,%.1f" : " %.1f,%.1f", px(std::log10(b.freq)),
            py(std::log10(b.psd) + l.db / per_db));
      }
      svg += "\"/>\n";
    }
    // The lines the verdicts found outside: the furthest out of each record
    // in each pixel column; those beyond the view counted at its edges.
    put(svg, "<g class=\"outside-marks\">\n");
    for (std::size_t k = 0; k < records.size() && k < verdicts.size(); ++k) {
      const Record& r = records[k];
      std::map<long, Outside> worst;
      for (const Outside& o : verdicts[k].outside) {
        const double f = r.freq[o.index];
        if (f < fmin) {
          ++left_out;
          continue;
        }
        if (f > fmax) {
          ++right_out;
          continue;
        }
        if (!(r.value[o.index] > 0.0) || !std::isfinite(r.value[o.index])) continue;
        const long col = std::lround(std::floor(along(std::log10(f), pn.lf0, pn.lf1, w)));
        auto [it, added] = worst.try_emplace(col, o);
        if (!added && o.excess_db > it->second.excess_db) it->second = o;
      }
      for (const auto& [col, o] : worst) {
        put(svg, "<circle class=\"outside\" cx=\"%.1f\" cy=\"%.1f\" r=\"2.5\"/>\n",
            px(std::log10(r.freq[o.index])), py(std::log10(r.value[o.index])));
      }
    }
    put(svg, "</g>\n");
  }
  put(svg, "</g>\n");
  if (left_out > 0) {
    put(svg, "<text class=\"outside-count fail\" x=\"%d\" y=\"%d\">\xe2\x97\x80 %lu outside</text>\n",
        fr.left + 4, fr.top + 16, static_cast<unsigned long>(left_out));
  }
  if (right_out > 0) {
    put(svg,
        "<text class=\"outside-count fail\" x=\"%d\" y=\"%d\" text-anchor=\"end\">%lu outside "
        "\xe2\x96\xb6</text>\n",
        fr.right - 4, fr.top + 16, static_cast<unsigned long>(right_out));
  }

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
      "<text class=\"axis-title\" x=\"%.1f\" y=\"%d\" text-anchor=\"middle\">%s</text>\n",
      x0 + w / 2, fr.bottom + 40,
      !records.empty() && records[0].srs ? "Natural frequency (Hz)" : "Frequency (Hz)");
  put(svg, "</g>\n");
}

// The time history panel of shock records: each trace's lowest and highest
// sample per pixel column, on a linear axis of time and level.
void draw_time_panel(std::string& svg, const Frame& fr, const std::vector<TimeTrace>& traces,
                     const std::string& unit) {
  double t0 = HUGE_VAL;
  double t1 = -HUGE_VAL;
  double v0 = HUGE_VAL;
  double v1 = -HUGE_VAL;
  for (const TimeTrace& t : traces) {
    t0 = std::min(t0, t.t0);
    t1 = std::max(t1, t.t1);
    for (std::size_t c = 0; c < t.low.size(); ++c) {
      if (std::isfinite(t.low[c])) v0 = std::min(v0, t.low[c]);
      if (std::isfinite(t.high[c])) v1 = std::max(v1, t.high[c]);
    }
  }
  if (!(t1 > t0)) t1 = t0 + 1.0;
  if (!(v1 > v0)) {
    v0 = std::isfinite(v0) ? v0 - 1.0 : -1.0;
    v1 = v0 + 2.0;
  }
  const double pad = 0.05 * (v1 - v0);
  v0 -= pad;
  v1 += pad;
  const double x0 = fr.left + 0.5;
  const double y0 = fr.bottom + 0.5;
  const double w = fr.right - fr.left;
  const double h = fr.bottom - fr.top;
  const auto px = [&](double t) { return x0 + (t - t0) / (t1 - t0) * w; };
  const auto py = [&](double v) { return y0 - (v - v0) / (v1 - v0) * h; };
  put(svg, "<g class=\"panel\" id=\"time\">\n");
  put(svg, "<clipPath id=\"time-clip\"><rect x=\"%.1f\" y=\"%.1f\" width=\"%.0f\" height=\"%.0f\"/></clipPath>\n",
      x0, fr.top + 0.5, w, h);
  // The zero line, and the ends of both axes as labels.
  if (v0 < 0.0 && v1 > 0.0) {
    put(svg, "<line class=\"zero\" x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"#c4c4c4\"/>\n",
        fr.left, py(0.0), fr.right, py(0.0));
  }
  put(svg, "<g class=\"value-labels\" text-anchor=\"end\">\n");
  for (const double v : {v0 + pad, v1 - pad}) {
    put(svg, "<text x=\"%d\" y=\"%.1f\" dy=\"0.35em\">%s</text>\n", fr.left - 6, py(v),
        escaped(short_number(v)).c_str());
  }
  put(svg, "</g>\n");
  put(svg,
      "<text class=\"axis-title\" transform=\"translate(18 %.1f) rotate(-90)\" "
      "text-anchor=\"middle\" dy=\"0.35em\">%s</text>\n",
      fr.top + h / 2, escaped("Level (" + unit + ")").c_str());
  put(svg, "<g clip-path=\"url(#time-clip)\">\n");
  for (std::size_t k = 0; k < traces.size(); ++k) {
    const TimeTrace& t = traces[k];
    const std::size_t n = t.low.size();
    if (n == 0) continue;
    // Down each column from its highest to its lowest sample: one path
    // draws every sample's extent.
    put(svg, "<polyline class=\"curve\"");
    put_style_attrs(svg, t.record);
    svg += " points=\"";
    bool first = true;
    for (std::size_t c = 0; c < n; ++c) {
      if (!std::isfinite(t.low[c])) continue;
      const double x = px(t.t0 + (t.t1 - t.t0) * (static_cast<double>(c) + 0.5) / static_cast<double>(n));
      put(svg, first ? "%.1f,%.1f %.1f,%.1f" : " %.1f,%.1f %.1f,%.1f", x, py(t.high[c]), x, py(t.low[c]));
      first = false;
    }
    svg += "\"/>\n";
  }
  put(svg, "</g>\n");
  put(svg,
      "<rect class=\"frame\" x=\"%.1f\" y=\"%.1f\" width=\"%.0f\" height=\"%.0f\" "
      "shape-rendering=\"crispEdges\"/>\n",
      x0, fr.top + 0.5, w, h);
  put(svg, "<g class=\"time-labels\" text-anchor=\"middle\">\n");
  put(svg, "<text x=\"%.1f\" y=\"%d\">%s</text>\n", px(t0), fr.bottom + 16, escaped(short_number(t0)).c_str());
  put(svg, "<text x=\"%.1f\" y=\"%d\">%s</text>\n", px(t1), fr.bottom + 16, escaped(short_number(t1)).c_str());
  put(svg, "<text class=\"axis-title\" x=\"%.1f\" y=\"%d\">Time (s)</text>\n", x0 + w / 2, fr.bottom + 16);
  put(svg, "</g>\n");
  put(svg, "</g>\n");
}

// The records' common unit: --units, else the one every params file names,
// else "units".
std::string unit_of(const std::vector<Record>& records, const ReportOptions& options) {
  if (!options.units.empty()) return options.units;
  std::set<std::string> units;
  for (const Record& r : records) units.insert(r.unit);
  if (units.size() == 1 && !units.begin()->empty()) return *units.begin();
  if (units.size() > 1) {
    units.erase("");
    std::string s;
    for (const std::string& u : units) s += (s.empty() ? "" : " or ") + u;
    if (units.size() > 1) return s;
  }
  return "units";
}

// One record's entry in the legend: its curve's style, a verdict word and
// the lines of text beside it.
struct Entry {
  std::size_t index;
  std::string word;  // "PASS", "FAIL" or ""
  std::string name;
  std::string detail;
  std::string params;
};

}  // namespace

std::string default_title(const std::vector<Record>& records, const ProfileCheck* check) {
  std::string s = !records.empty() && records[0].srs ? "SRS of " : "PSD of ";
  if (records.size() <= 3) {
    for (std::size_t i = 0; i < records.size(); ++i) s += (i > 0 ? ", " : "") + records[i].name;
  } else {
    s += records[0].name + " and " + std::to_string(records.size() - 1) + " more records";
  }
  if (check != nullptr) s += " against " + check->name;
  return s;
}

std::string render_report(const std::vector<Record>& records, const ProfileCheck* check,
                          const std::vector<Verdict>& verdicts, const std::vector<TimeTrace>& traces,
                          const ReportOptions& options, std::string& svg, PageSize* size) {
  const bool srs = !records.empty() && records[0].srs;
  // Step 1: the frequency range.
  double fmin = options.fmin;
  double fmax = options.fmax;
  if (check != nullptr) {
    if (fmin <= 0.0) fmin = check->profile.fmin();
    if (fmax <= 0.0) fmax = check->profile.fmax();
  } else {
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
  if (!(fmin < fmax) || !std::isfinite(fmax)) {
    return "no frequency range to draw: the records hold fewer than two positive frequencies "
           "there";
  }
  if (!resolvable_range(fmin, fmax)) {
    return "the frequencies from " + short_number(fmin) + " to " + short_number(fmax) +
           " Hz are too close together to draw apart (a part in 10^9 at least)";
  }

  // Step 2: the value range, from what lies in the frequency range, the
  // profile and its tolerance lines included.
  double lv0 = HUGE_VAL;
  double lv1 = -HUGE_VAL;
  const auto take_log = [&](double lv) {
    if (!std::isfinite(lv)) return;
    lv0 = std::min(lv0, lv);
    lv1 = std::max(lv1, lv);
  };
  for (const Record& r : records) {
    for (std::size_t i = 0; i < r.freq.size(); ++i) {
      const double v = r.value[i];
      if (r.freq[i] >= fmin && r.freq[i] <= fmax && v > 0.0 && std::isfinite(v)) take_log(std::log10(v));
    }
  }
  if (check != nullptr) {
    const Profile& p = check->profile;
    const double a = std::max(fmin, p.fmin());
    const double b = std::min(fmax, p.fmax());
    const double per_db = db_per_decade(srs);
    if (a <= b) {
      std::vector<double> levels = {profile_at(p, a), profile_at(p, b)};
      for (const Breakpoint& bp : p.points) {
        if (bp.freq >= a && bp.freq <= b) levels.push_back(bp.psd);
      }
      // In logs: a limit beyond the double range still has a place.
      for (const double v : levels) {
        take_log(std::log10(v) + check->rules.tolerance.below / per_db);
        take_log(std::log10(v) + check->rules.tolerance.above / per_db);
      }
    }
  }
  if (!(lv0 <= lv1)) return "no positive value in the frequency range: nothing to draw";
  if (lv1 - lv0 < 1.0) {
    const double mid = (lv0 + lv1) / 2.0;
    lv0 = mid - 0.5;
    lv1 = mid + 0.5;
  }
  const double pad = 0.04 * (lv1 - lv0);
  lv0 -= pad;
  lv1 += pad;
  // Levels beyond the double range are drawn on the frame.
  clamp_log_range(lv0, lv1);

  // Step 3: the text: the title wrapped, the legend's entries, failing
  // records first.
  const int width = options.width;
  const int text_left = kFrameLeft;
  const double text_room = width - kRightMargin - text_left;
  const std::string title = options.title.empty() ? default_title(records, check) : options.title;
  const std::vector<std::string> title_lines = wrap_text(title, width - 32.0, kTitleFont);
  const std::string unit = unit_of(records, options);
  std::vector<std::string> files;
  for (const Record& r : records) files.push_back(r.name);
  const std::string folder = common_folder(files);
  std::set<std::string> all_params;
  for (const Record& r : records) all_params.insert(r.params);
  const bool common_params = all_params.size() == 1;
  std::vector<Entry> entries;
  for (std::size_t k = 0; k < records.size(); ++k) {
    const Record& r = records[k];
    Entry e{k, "", r.name.substr(folder.size()), "", common_params ? "" : r.params};
    std::string d;
    if (check != nullptr && k < verdicts.size()) {
      const Verdict& v = verdicts[k];
      e.word = v.pass ? "PASS" : "FAIL";
      if (!v.covers && v.lines > 0) {
        d = "covers " + short_number(v.first_freq) + " to " + short_number(v.last_freq) + " Hz, ";
      }
      if (v.lines > v.invalid) d += signed_db(v.lowest_db) + " to " + signed_db(v.highest_db) + " dB, ";
      char share[48];
      std::snprintf(share, sizeof share, "%.1f%% outside", v.outside_pct());
      d += v.lines > 0 ? std::string(share) : "no line in the band";
      if (check->rules.rms && v.rms.known) {
        d += ", rms " + short_number(v.rms.value) + " " + unit + " (" + signed_db(v.rms_db) + " dB)";
      }
    } else if (!srs) {
      const PsdRms rms = psd_rms(r.freq, r.value, -HUGE_VAL, HUGE_VAL);
      d = "rms " + (rms.known ? short_number(rms.value) + " " + unit : "unknown");
    } else {
      double peak = 0.0;
      double at = 0.0;
      for (std::size_t i = 0; i < r.value.size(); ++i) {
        if (std::isfinite(r.value[i]) && r.value[i] > peak) {
          peak = r.value[i];
          at = r.freq[i];
        }
      }
      d = "largest " + short_number(peak) + " " + unit + " at " + short_number(at) + " Hz";
    }
    e.detail = d;
    entries.push_back(std::move(e));
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.word == "FAIL" && b.word != "FAIL"; });

  // The legend's columns: as many as the longest entry allows, at most four.
  const double swatch = 36.0;
  double natural = 0.0;
  for (const Entry& e : entries) {
    for (const std::string& line : {e.word + " " + e.name, e.detail, e.params}) {
      natural = std::max(natural, swatch + text_width(line, kFont) + 16.0);
    }
  }
  // Many entries go into two columns at least, their names shortened.
  const int columns = std::clamp(static_cast<int>(text_room / std::max(natural, 1.0)),
                                 entries.size() > 8 && text_room >= 600.0 ? 2 : 1, 4);
  const double cell = text_room / columns;
  const int lines_per_entry = 2 + (common_params ? 0 : 1);
  const int entry_rows = static_cast<int>((entries.size() + static_cast<std::size_t>(columns) - 1) /
                                          static_cast<std::size_t>(columns));
  std::vector<std::string> header_rows;
  if (check != nullptr) {
    std::string s = "profile " + check->name;
    if (check->rules.rms) {
      s += ", rms " + short_number(std::sqrt(profile_mean_square(check->profile, check->rules.band_lo,
                                                                 check->rules.band_hi))) +
           " " + unit;
    }
    s += ", checked " + short_number(check->rules.band_lo) + " to " +
         short_number(check->rules.band_hi) + " Hz; tolerance " +
         tolerance_text(check->rules.tolerance) + " (dashed)";
    if (check->rules.allow_pct > 0.0) s += ", " + short_number(check->rules.allow_pct) + "% of the band may lie outside";
    s += "; outside: red dots";
    header_rows.push_back(s);
  }
  if (common_params && !all_params.begin()->empty()) header_rows.push_back("analysis: " + *all_params.begin());
  if (!folder.empty()) header_rows.push_back("files in " + folder);
  // Wrapped, each line after the profile's swatch.
  std::vector<std::string> header_lines;
  for (const std::string& row : header_rows) {
    for (const std::string& l : wrap_text(row, text_room - swatch, kFont)) header_lines.push_back(l);
  }
  const int legend_h = static_cast<int>(header_lines.size()) * kLegendRow +
                       entry_rows * lines_per_entry * kLegendRow + 8;

  // Step 4: the layout: the panels at the page's height, the page taller
  // when the legend needs it.
  const int title_extra = static_cast<int>(title_lines.size() - 1) * 19;
  const int time_h = traces.empty() ? 0 : kTimePanelHeight + 44;
  const int top = kFrameTop + title_extra + time_h;
  const int plot_h = std::max(kMinPlotHeight, options.height - top - 64 - legend_h);
  const int page_h = top + plot_h + 64 + legend_h;
  const Frame fr{kFrameLeft, top, width - kRightMargin, top + plot_h};
  if (size != nullptr) *size = {width, page_h, fr};

  open_page(svg, width, page_h);
  put(svg,
      "<style>\n"
      ".frame{fill:none;stroke:#000;stroke-width:1}\n"
      ".curve{fill:none;stroke-width:1;stroke-linejoin:round}\n"
      ".profile{fill:none;stroke:%s;stroke-width:2;stroke-linejoin:round}\n"
      ".tolerance{fill:none;stroke:%s;stroke-width:1.5;stroke-dasharray:7 4}\n"
      ".outside{fill:%s;stroke:none}\n"
      ".fail{fill:%s;font-weight:bold}\n"
      ".pass{font-weight:bold}\n"
      ".detail{fill:#444}\n"
      ".axis-title{font-size:13px}\n"
      ".title{font-size:15px;font-weight:bold}\n"
      "</style>\n",
      kProfileColour, kProfileColour, kOutsideColour, kOutsideColour);
  put(svg, "<title>%s</title>\n", escaped(title).c_str());
  put(svg, "<rect width=\"%d\" height=\"%d\" fill=\"#fff\"/>\n", width, page_h);
  for (std::size_t i = 0; i < title_lines.size(); ++i) {
    put(svg, "<text class=\"title\" x=\"%d\" y=\"%d\" text-anchor=\"middle\">%s</text>\n", width / 2,
        26 + static_cast<int>(i) * 19, escaped(title_lines[i]).c_str());
  }
  if (!traces.empty()) {
    const int tt = kFrameTop + title_extra;
    draw_time_panel(svg, {kFrameLeft, tt, width - kRightMargin, tt + kTimePanelHeight}, traces, unit);
  }
  const std::string value_title = srs ? "Peak acceleration (" + unit + ")" : "PSD (" + unit + "^2/Hz)";
  draw_log_panel(svg, {fr, fmin, fmax, std::log10(fmin), std::log10(fmax), lv0, lv1, value_title}, records, check,
                 verdicts);

  // Step 5: the legend.
  put(svg, "<g class=\"legend\">\n");
  int y = fr.bottom + 52 + kLegendRow / 2;
  for (std::size_t i = 0; i < header_lines.size(); ++i) {
    if (i == 0 && check != nullptr) {
      put(svg, "<line class=\"profile\" x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\"/>\n", text_left, y,
          text_left + 28, y);
    }
    put(svg, "<text x=\"%.0f\" y=\"%d\" dy=\"0.35em\">%s</text>\n", text_left + swatch, y,
        escaped(header_lines[i]).c_str());
    y += kLegendRow;
  }
  for (std::size_t j = 0; j < entries.size(); ++j) {
    const Entry& e = entries[j];
    const int col = static_cast<int>(j % static_cast<std::size_t>(columns));
    const int row = static_cast<int>(j / static_cast<std::size_t>(columns));
    const double x = text_left + col * cell;
    const int ey = y + row * lines_per_entry * kLegendRow;
    const double room = cell - swatch - 12.0;
    put(svg, "<g class=\"entry\">\n<line class=\"curve\" x1=\"%.0f\" y1=\"%d\" x2=\"%.0f\" y2=\"%d\"", x, ey,
        x + 28, ey);
    put_style_attrs(svg, e.index);
    put(svg, " stroke-width=\"2\"/>\n");
    const double word_w = e.word.empty() ? 0.0 : text_width(e.word + " ", kFont * 1.1);
    put(svg, "<text class=\"name\" x=\"%.0f\" y=\"%d\" dy=\"0.35em\">", x + swatch, ey);
    if (!e.word.empty()) {
      put(svg, "<tspan class=\"%s\">%s</tspan> ", e.word == "PASS" ? "pass" : "fail", e.word.c_str());
    }
    put(svg, "%s</text>\n", escaped(shorten_middle(e.name, room - word_w, kFont)).c_str());
    int line = 1;
    for (const std::string* s : {&e.detail, &e.params}) {
      if (s->empty() || line >= lines_per_entry) continue;
      put(svg, "<text class=\"detail\" x=\"%.0f\" y=\"%d\" dy=\"0.35em\">%s</text>\n", x + swatch,
          ey + line * kLegendRow, escaped(shorten_middle(*s, room, kFont)).c_str());
      ++line;
    }
    put(svg, "</g>\n");
  }
  put(svg, "</g>\n");
  put(svg, "</svg>\n");
  return "";
}

}  // namespace plot
