#include "report_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "envelope.h"
#include "log_axis.h"
#include "svg_text.h"
#include "text_fit.h"
#include "thinning.h"

namespace plot {

namespace report_layout {

CurveStyle curve_style(std::size_t i) {
  // Far from the profile's green and the marks' red, and apart from the
  // envelope's median grey and its band.
  static const char* const colours[10] = {"#1f4e9c", "#e07b00", "#8e44ad", "#8c564b", "#d6459b",
                                          "#17becf", "#ae7c00", "#bcbd22", "#00008b", "#5a9bd4"};
  static const char* const dashes[4] = {"", "8 3", "2 2", "10 3 2 3"};
  return {colours[i % 10], dashes[(i / 10) % 4]};
}

}  // namespace report_layout

namespace {

using namespace report_layout;

constexpr double kFont = 12.0;
constexpr double kTitleFont = 15.0 * 1.1;  // bold

// The attributes of the k-th record's curve: its colour and dashes.
std::string style_attributes(std::size_t k) {
  const CurveStyle s = curve_style(k);
  std::string a;
  put(a, " stroke=\"%s\"", s.colour);
  if (s.dash[0] != '\0') put(a, " stroke-dasharray=\"%s\"", s.dash);
  return a;
}

// The frequency axis's ends: the options', else the profile's band, else the
// records' positive frequencies. Returns "" or why there is none to draw.
std::string frequency_range(const std::vector<Record>& records, const ProfileCheck* check,
                            const ReportOptions& options, double& fmin, double& fmax) {
  fmin = options.fmin;
  fmax = options.fmax;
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
  return "";
}

// The value axis's ends, log10: what lies in the frequency range, the profile
// and its tolerance lines included, at least a decade, with room either side.
// Returns "" or why there is nothing to draw.
std::string value_range(const std::vector<Record>& records, const ProfileCheck* check, bool srs,
                        double fmin, double fmax, double& lv0, double& lv1) {
  lv0 = HUGE_VAL;
  lv1 = -HUGE_VAL;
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
  return "";
}

// The k-th record's curve, log10 of frequency and value: its lines in the
// range and the one either side of it, so that the curve runs to the frame.
Curve record_curve(const Record& r, std::size_t k, double fmin, double fmax) {
  Curve c;
  c.attributes = style_attributes(k);
  std::size_t before = r.freq.size();
  for (std::size_t i = 0; i < r.freq.size(); ++i) {
    const double f = r.freq[i];
    const double v = r.value[i];
    if (!(f > 0.0) || !std::isfinite(f) || !(v > 0.0) || !std::isfinite(v)) continue;
    if (f < fmin) {
      before = i;
      continue;
    }
    if (c.x.empty() && before != r.freq.size()) {
      c.x.push_back(std::log10(r.freq[before]));
      c.y.push_back(std::log10(r.value[before]));
    }
    c.x.push_back(std::log10(f));
    c.y.push_back(std::log10(v));
    if (f > fmax) break;
  }
  return c;
}

// The profile and its limits, straight between the breakpoints as on the
// log-log axes of the profile itself.
void put_profile(std::string& svg, const Panel& pn, const ProfileCheck& check, bool srs) {
  const double per_db = db_per_decade(srs);
  const struct {
    const char* cls;
    double db;
  } lines[3] = {{"tolerance", check.rules.tolerance.below},
                {"tolerance", check.rules.tolerance.above},
                {"profile", 0.0}};
  for (const auto& l : lines) {
    put(svg, "<polyline class=\"%s\" points=\"", l.cls);
    for (std::size_t j = 0; j < check.profile.points.size(); ++j) {
      const Breakpoint& b = check.profile.points[j];
      put(svg, j == 0 ? "%.1f,%.1f" : " %.1f,%.1f", pn.x_at(std::log10(b.freq)),
          pn.y_at(std::log10(b.psd) + l.db / per_db));
    }
    svg += "\"/>\n";
  }
}

// The lines the verdicts found outside, as marked: the furthest out of each
// record in each pixel column, and the counts of those beyond the view at
// either side.
struct OutsideMarks {
  std::vector<std::pair<std::size_t, std::size_t>> marks;  // record, line
  std::size_t left = 0;
  std::size_t right = 0;
};

OutsideMarks outside_marks(const std::vector<Record>& records, const std::vector<Verdict>& verdicts,
                           const std::vector<std::size_t>& shown, const Panel& pn, double fmin,
                           double fmax) {
  OutsideMarks m;
  for (const std::size_t k : shown) {
    if (k >= verdicts.size()) continue;
    const Record& r = records[k];
    std::map<long, Outside> worst;
    for (const Outside& o : verdicts[k].outside) {
      const double f = r.freq[o.index];
      if (f < fmin) {
        ++m.left;
        continue;
      }
      if (f > fmax) {
        ++m.right;
        continue;
      }
      if (!(r.value[o.index] > 0.0) || !std::isfinite(r.value[o.index])) continue;
      const long col = std::lround(std::floor(pn.x_offset(std::log10(f))));
      auto [it, added] = worst.try_emplace(col, o);
      if (!added && o.excess_db > it->second.excess_db) it->second = o;
    }
    for (const auto& [col, o] : worst) m.marks.emplace_back(k, o.index);
  }
  return m;
}

void put_outside_marks(std::string& svg, const Panel& pn, const std::vector<Record>& records,
                       const OutsideMarks& m) {
  put(svg, "<g class=\"outside-marks\">\n");
  for (const auto& [k, i] : m.marks) {
    put(svg, "<circle class=\"outside\" cx=\"%.1f\" cy=\"%.1f\" r=\"2.5\"/>\n",
        pn.x_at(std::log10(records[k].freq[i])), pn.y_at(std::log10(records[k].value[i])));
  }
  put(svg, "</g>\n");
}

// The counts of the marks beyond the view, inside the frame's top corners.
void put_outside_counts(std::string& svg, const Frame& fr, const OutsideMarks& m) {
  if (m.left > 0) {
    put(svg, "<text class=\"outside-count fail\" x=\"%d\" y=\"%d\">\xe2\x97\x80 %lu outside</text>\n",
        fr.left + 4, fr.top + 16, static_cast<unsigned long>(m.left));
  }
  if (m.right > 0) {
    put(svg,
        "<text class=\"outside-count fail\" x=\"%d\" y=\"%d\" text-anchor=\"end\">%lu outside "
        "\xe2\x96\xb6</text>\n",
        fr.right - 4, fr.top + 16, static_cast<unsigned long>(m.right));
  }
}

// A shaded band from low to high: its highest levels left to right, then its
// lowest back, the lowest and highest of each pixel column kept; the lines
// where low is NaN, and with positive_only those with no positive level on
// both sides, are left out. `attributes` are its element's:
// " class=\"envelope\"".
void put_band(std::string& svg, const Panel& pn, const std::vector<double>& freq, const std::vector<double>& low,
              const std::vector<double>& high, bool positive_only, const std::string& attributes) {
  std::vector<double> xs, hi, lo;
  for (std::size_t i = 0; i < freq.size(); ++i) {
    if (!(freq[i] > 0.0) || !std::isfinite(freq[i]) || std::isnan(low[i])) continue;
    if (positive_only && !(low[i] > 0.0 && high[i] > 0.0 && std::isfinite(high[i]))) continue;
    xs.push_back(pn.x_offset(std::log10(freq[i])));
    hi.push_back(std::log10(high[i]));
    lo.push_back(std::log10(low[i]));
  }
  if (xs.empty()) return;
  const int columns = pn.frame.right - pn.frame.left;
  put(svg, "<polygon%s points=\"", attributes.c_str());
  bool first = true;
  for (const std::size_t i : thin_columns(xs, hi, columns)) {
    put(svg, first ? "%.1f,%.1f" : " %.1f,%.1f", pn.left_line() + xs[i], pn.y_at(hi[i]));
    first = false;
  }
  const std::vector<std::size_t> low_kept = thin_columns(xs, lo, columns);
  for (auto it = low_kept.rbegin(); it != low_kept.rend(); ++it) {
    put(svg, " %.1f,%.1f", pn.left_line() + xs[*it], pn.y_at(lo[*it]));
  }
  svg += "\"/>\n";
}

// The spectrum panel: log-log axes from fmin to fmax and 10^lv0 to 10^lv1,
// the records' curves, and with a check the profile, its limits and the marks
// of the lines outside them.
void draw_spectrum_panel(std::string& svg, const Frame& fr, double fmin, double fmax, double lv0,
                         double lv1, const std::string& value_title, bool srs,
                         const std::vector<Record>& records, const ProfileCheck* check,
                         const std::vector<Verdict>& verdicts, const std::vector<std::size_t>& shown,
                         const Envelope* env) {
  Panel pn;
  pn.id = srs ? "srs" : "psd";
  pn.frame = fr;
  pn.x = log_axis(fmin, fmax, pn.width(), kFrequencyLabelGap,
                  srs ? "Natural frequency (Hz)" : "Frequency (Hz)");
  // The view's ends, then the checked band's and the profile's breakpoints,
  // each labelled where it leaves room.
  std::vector<double> labelled = {fmin, fmax};
  if (check != nullptr) {
    labelled.insert(labelled.end(), {check->rules.band_lo, check->rules.band_hi});
    for (const Breakpoint& b : check->profile.points) labelled.push_back(b.freq);
  }
  add_labels(pn.x, labelled, pn.width(), kFrequencyLabelGap);
  pn.y = {lv0, lv1, log_ticks(std::pow(10.0, lv0), std::pow(10.0, lv1), pn.height(), kValueLabelGap),
          value_title};
  pn.bottom.title_dy = 40;
  pn.clip_id = "panel-clip";
  if (env != nullptr) {
    pn.under_curves = [env](std::string& out, const Panel& p) {
      put_band(out, p, env->freq, env->low, env->high, false, " class=\"envelope\"");
    };
    Record median;
    median.freq = env->freq;
    median.value = env->median;
    Curve m = record_curve(median, 0, fmin, fmax);
    m.attributes.clear();
    put(m.attributes, " stroke=\"%s\" stroke-width=\"1.5\"", kMedianColour);
    pn.curves.push_back(std::move(m));
  }
  for (std::size_t j = 0; j < shown.size(); ++j) {
    pn.curves.push_back(record_curve(records[shown[j]], j, fmin, fmax));
  }
  // The records' confidence bounds, each a light band of its curve's colour.
  const bool bounds = std::any_of(shown.begin(), shown.end(),
                                  [&records](std::size_t k) { return !records[k].lower.empty(); });
  if (env == nullptr && bounds) {
    pn.under_curves = [&records, &shown](std::string& out, const Panel& p) {
      for (std::size_t j = 0; j < shown.size(); ++j) {
        const Record& r = records[shown[j]];
        if (r.lower.empty()) continue;
        std::string a;
        put(a, " class=\"bounds\" fill=\"%s\" fill-opacity=\"0.18\"", curve_style(j).colour);
        put_band(out, p, r.freq, r.lower, r.upper, true, a);
      }
    };
  }
  OutsideMarks marks;
  if (check != nullptr) {
    marks = outside_marks(records, verdicts, shown, pn, fmin, fmax);
    pn.in_frame = [&](std::string& out, const Panel& p) {
      put_profile(out, p, *check, srs);
      put_outside_marks(out, p, records, marks);
    };
    pn.over = [&](std::string& out, const Panel& p) { put_outside_counts(out, p.frame, marks); };
  }
  draw_panel(svg, pn);
}

// The ends of the time history panel's axes: the traces' time span, and
// their levels with 5% room either side (`pad`).
struct TimeRanges {
  double t0 = HUGE_VAL;
  double t1 = -HUGE_VAL;
  double v0 = HUGE_VAL;
  double v1 = -HUGE_VAL;
  double pad = 0.0;
};

TimeRanges time_ranges(const std::vector<TimeTrace>& traces) {
  TimeRanges r;
  for (const TimeTrace& t : traces) {
    r.t0 = std::min(r.t0, t.t0);
    r.t1 = std::max(r.t1, t.t1);
    for (std::size_t c = 0; c < t.low.size(); ++c) {
      if (std::isfinite(t.low[c])) r.v0 = std::min(r.v0, t.low[c]);
      if (std::isfinite(t.high[c])) r.v1 = std::max(r.v1, t.high[c]);
    }
  }
  if (!(r.t1 > r.t0)) r.t1 = r.t0 + 1.0;
  if (!(r.v1 > r.v0)) {
    r.v0 = std::isfinite(r.v0) ? r.v0 - 1.0 : -1.0;
    r.v1 = r.v0 + 2.0;
  }
  r.pad = 0.05 * (r.v1 - r.v0);
  r.v0 -= r.pad;
  r.v1 += r.pad;
  return r;
}

// A trace's curve: down each column from its highest to its lowest sample,
// so that one path draws every sample's extent.
Curve trace_curve(const TimeTrace& t) {
  Curve c;
  c.attributes = style_attributes(t.style);
  c.thin = false;
  const std::size_t n = t.low.size();
  for (std::size_t col = 0; col < n; ++col) {
    if (!std::isfinite(t.low[col])) continue;
    const double at = t.t0 + (t.t1 - t.t0) * (static_cast<double>(col) + 0.5) / static_cast<double>(n);
    c.x.insert(c.x.end(), {at, at});
    c.y.insert(c.y.end(), {t.high[col], t.low[col]});
  }
  return c;
}

// The time history panel of shock records: each trace's lowest and highest
// sample per pixel column, on linear axes of time (in ms for a record shorter
// than a second) and level, with the zero level and no grid.
void draw_time_panel(std::string& svg, const Frame& fr, const std::vector<TimeTrace>& traces,
                     const std::string& unit) {
  const TimeRanges r = time_ranges(traces);
  Panel pn;
  pn.id = "time";
  pn.frame = fr;
  // Milliseconds for a record shorter than a second.
  const bool ms = std::max(std::fabs(r.t0), std::fabs(r.t1)) < 1.0;
  pn.x = linear_axis(r.t0, r.t1, ms ? 1000.0 : 1.0, fr.right - fr.left, kTimeLabelGap,
                     ms ? "Time (ms)" : "Time (s)");
  pn.y = linear_axis(r.v0, r.v1, 1.0, kTimePanelHeight, kLevelLabelGap, "Level (" + unit + ")");
  pn.grid = false;
  pn.bottom = {"time-labels", 15, 31, false};
  pn.clip_id = "time-clip";
  pn.clip_in_panel = true;
  pn.under = [&r](std::string& out, const Panel& p) {
    if (!(r.v0 < 0.0 && r.v1 > 0.0)) return;
    put(out, "<line class=\"zero\" x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"#c4c4c4\"/>\n",
        p.frame.left, p.y_at(0.0), p.frame.right, p.y_at(0.0));
  };
  for (const TimeTrace& t : traces) {
    if (!t.low.empty()) pn.curves.push_back(trace_curve(t));
  }
  draw_panel(svg, pn);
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

// The folder every record's file lies in, "" when they share none.
std::string records_folder(const std::vector<Record>& records) {
  if (records.size() == 1) {
    const std::string& file = records[0].file;
    const std::size_t slash = file.rfind('/');
    if (slash == std::string::npos || records[0].name.compare(0, slash + 1, file, 0, slash + 1) != 0) return "";
    return file.substr(0, slash + 1);
  }
  std::vector<std::string> files;
  for (const Record& r : records) files.push_back(r.name);
  return common_folder(files);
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

// Why a record fails, in short: its worst excursion beyond the tolerance and
// where it lies, the share of the band outside, and what else failed.
std::string failure_detail(const Verdict& v, const Rules& rules) {
  if (v.lines == 0) return "no line in the band " + short_number(rules.band_lo) + " to " +
                           short_number(rules.band_hi) + " Hz";
  std::string d;
  if (!v.covers) d = "covers " + short_number(v.first_freq) + " to " + short_number(v.last_freq) + " Hz; ";
  if (v.above + v.below > 0) {
    const Excursion w = worst_excursion(v, rules);
    d += "worst " + signed_db(w.db) + " dB at " + short_number(w.freq) + " Hz, ";
  } else if (v.invalid > 0) {
    d += std::to_string(v.invalid) + " lines not finite, ";
  } else {
    d += "lines within " + tolerance_text(rules.tolerance) + ", ";
  }
  char share[48];
  std::snprintf(share, sizeof share, "%.1f%% outside", v.outside_pct());
  d += share;
  if (rules.rms && v.rms.known && !(std::fabs(v.rms_db) <= rules.rms_tolerance)) {
    d += ", rms " + signed_db(v.rms_db) + " dB";
  } else if (rules.rms && !v.rms.known) {
    d += ", rms unknown";
  }
  return d;
}

// The line under a record's name: its verdict in short, else its rms (a PSD)
// or its largest value (an SRS).
std::string entry_detail(const Record& r, const Verdict* v, const ProfileCheck* check, bool srs,
                         const std::string& unit) {
  std::string d;
  if (v != nullptr && !v->pass) return failure_detail(*v, check->rules);
  if (v != nullptr) {
    if (!v->covers && v->lines > 0) {
      d = "covers " + short_number(v->first_freq) + " to " + short_number(v->last_freq) + " Hz, ";
    }
    if (v->lines > v->invalid) d += signed_db(v->lowest_db) + " to " + signed_db(v->highest_db) + " dB, ";
    char share[48];
    std::snprintf(share, sizeof share, "%.1f%% outside", v->outside_pct());
    d += v->lines > 0 ? std::string(share) : "no line in the band";
    if (check->rules.rms && v->rms.known) {
      d += ", rms " + short_number(v->rms.value) + " " + unit + " (" + signed_db(v->rms_db) + " dB)";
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
  return d;
}

// The header rows above the entries: the profile and its rules, the
// analysis when every record shares it, the records' common folder.
std::vector<std::string> legend_header(const ProfileCheck* check, const std::string& unit,
                                       const std::string& common_params, const std::string& folder) {
  std::vector<std::string> rows;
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
    rows.push_back(s);
  }
  if (!common_params.empty()) rows.push_back("analysis: " + common_params);
  if (!folder.empty()) rows.push_back("files in " + folder);
  return rows;
}

constexpr double kSwatch = 36.0;  // the room of a curve's swatch before its text

// The legend as laid out below the spectrum panel.
struct Legend {
  bool profile = false;  // the first header line beside the profile's swatch
  int envelope_line = -1;  // the header line beside the envelope's swatch, -1 for none
  std::vector<std::string> header_lines;  // wrapped
  std::vector<Entry> entries;  // failing records first
  int columns = 1;
  double cell = 0.0;  // a column's width
  int lines_per_entry = 2;
  int height = 0;
};

// The legend's entries and header, in as many columns as the longest entry
// allows (at most four), `text_room` pixels wide.
Legend lay_out_legend(const std::vector<Record>& records, const ProfileCheck* check,
                      const std::vector<Verdict>& verdicts, bool srs, const std::string& unit,
                      double text_room, bool title_names_folder,
                      const std::vector<std::size_t>& shown, bool enveloped) {
  Legend l;
  l.profile = check != nullptr;
  const std::string folder = records_folder(records);
  std::set<std::string> all_params;
  for (const Record& r : records) all_params.insert(r.params);
  const bool common_params = all_params.size() == 1;
  for (std::size_t j = 0; j < shown.size(); ++j) {
    const Record& r = records[shown[j]];
    const Verdict* v = check != nullptr && shown[j] < verdicts.size() ? &verdicts[shown[j]] : nullptr;
    l.entries.push_back({j, v == nullptr ? "" : v->pass ? "PASS" : "FAIL", r.name.substr(folder.size()),
                         entry_detail(r, v, check, srs, unit), common_params ? "" : r.params});
  }
  std::stable_sort(l.entries.begin(), l.entries.end(),
                   [](const Entry& a, const Entry& b) { return a.word == "FAIL" && b.word != "FAIL"; });

  double natural = 0.0;
  for (const Entry& e : l.entries) {
    for (const std::string& line : {e.word + " " + e.name, e.detail, e.params}) {
      natural = std::max(natural, kSwatch + text_width(line, kFont) + 16.0);
    }
  }
  // Many entries go into two columns at least, their names shortened.
  l.columns = std::clamp(static_cast<int>(text_room / std::max(natural, 1.0)),
                         l.entries.size() > 8 && text_room >= 600.0 ? 2 : 1, 4);
  l.cell = text_room / l.columns;
  l.lines_per_entry = 2 + (common_params ? 0 : 1);
  const int entry_rows = static_cast<int>((l.entries.size() + static_cast<std::size_t>(l.columns) - 1) /
                                          static_cast<std::size_t>(l.columns));
  // Wrapped, each line after the profile's swatch.
  std::vector<std::string> rows =
      legend_header(check, unit, common_params ? *all_params.begin() : "", title_names_folder ? "" : folder);
  if (enveloped) {
    std::string e = "envelope of the " + std::to_string(records.size()) +
                    " records: lowest to highest, line by line (shaded), and median (grey)";
    if (check != nullptr) {
      const std::size_t failing = shown.size();
      e += "; " + (failing == 0 ? std::string("none fails") : "the " + std::to_string(failing) + " failing drawn and named below");
    }
    rows.insert(rows.begin() + (check != nullptr ? 1 : 0), e);
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (enveloped && i == (check != nullptr ? 1u : 0u)) l.envelope_line = static_cast<int>(l.header_lines.size());
    for (const std::string& w : wrap_text(rows[i], text_room - kSwatch, kFont)) l.header_lines.push_back(w);
  }
  l.height = static_cast<int>(l.header_lines.size()) * kLegendRow +
             entry_rows * l.lines_per_entry * kLegendRow + 8;
  return l;
}

// The legend from row y down: the header lines, then the entries by columns.
void draw_legend(std::string& svg, const Legend& l, int y) {
  const int text_left = kFrameLeft;
  put(svg, "<g class=\"legend\">\n");
  for (std::size_t i = 0; i < l.header_lines.size(); ++i) {
    if (i == 0 && l.profile) {
      put(svg, "<line class=\"profile\" x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\"/>\n", text_left, y,
          text_left + 28, y);
    }
    if (static_cast<int>(i) == l.envelope_line) {
      put(svg, "<rect class=\"envelope\" x=\"%d\" y=\"%d\" width=\"28\" height=\"10\"/>\n", text_left,
          y - 5);
      put(svg, "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"%s\" stroke-width=\"1.5\"/>\n",
          text_left, y, text_left + 28, y, kMedianColour);
    }
    put(svg, "<text x=\"%.0f\" y=\"%d\" dy=\"0.35em\">%s</text>\n", text_left + kSwatch, y,
        escaped(l.header_lines[i]).c_str());
    y += kLegendRow;
  }
  for (std::size_t j = 0; j < l.entries.size(); ++j) {
    const Entry& e = l.entries[j];
    const int col = static_cast<int>(j % static_cast<std::size_t>(l.columns));
    const int row = static_cast<int>(j / static_cast<std::size_t>(l.columns));
    const double x = text_left + col * l.cell;
    const int ey = y + row * l.lines_per_entry * kLegendRow;
    const double room = l.cell - kSwatch - 12.0;
    put(svg, "<g class=\"entry\">\n<line class=\"curve\" x1=\"%.0f\" y1=\"%d\" x2=\"%.0f\" y2=\"%d\"", x, ey,
        x + 28, ey);
    svg += style_attributes(e.index);
    put(svg, " stroke-width=\"2\"/>\n");
    const double word_w = e.word.empty() ? 0.0 : text_width(e.word + " ", kFont * 1.1);
    put(svg, "<text class=\"name\" x=\"%.0f\" y=\"%d\" dy=\"0.35em\">", x + kSwatch, ey);
    if (!e.word.empty()) {
      put(svg, "<tspan class=\"%s\">%s</tspan> ", e.word == "PASS" ? "pass" : "fail", e.word.c_str());
    }
    put(svg, "%s</text>\n", escaped(shorten_middle(e.name, room - word_w, kFont)).c_str());
    int line = 1;
    for (const std::string* s : {&e.detail, &e.params}) {
      if (s->empty() || line >= l.lines_per_entry) continue;
      put(svg, "<text class=\"detail\" x=\"%.0f\" y=\"%d\" dy=\"0.35em\">%s</text>\n", x + kSwatch,
          ey + line * kLegendRow, escaped(shorten_middle(*s, room, kFont)).c_str());
      ++line;
    }
    put(svg, "</g>\n");
  }
  put(svg, "</g>\n");
}

// Where the page's parts go: the panels at the page's height, the page
// taller when the legend needs it.
struct ReportLayout {
  int height;
  Frame spectrum;
  Frame time;  // above the spectrum, when there are traces
  int legend_top;
};

ReportLayout lay_out_page(int width, int height, std::size_t head_lines, bool traces, int legend_h) {
  const int title_extra = static_cast<int>(head_lines - 1) * kHeadRow;
  const int time_h = traces ? kTimePanelHeight + 44 : 0;
  const int top = kFrameTop + title_extra + time_h;
  const int plot_h = plot_height(height, traces);
  const int tt = kFrameTop + title_extra;
  ReportLayout l;
  l.height = std::max(height, top + plot_h + 64 + legend_h);
  l.spectrum = {kFrameLeft, top, width - kRightMargin, top + plot_h};
  l.time = {kFrameLeft, tt, width - kRightMargin, tt + kTimePanelHeight};
  l.legend_top = l.spectrum.bottom + 52 + kLegendRow / 2;
  return l;
}

// The page's head: its style, title element and background, and the title's
// lines centred at its top.
void open_report(std::string& svg, int width, int height, const std::string& title,
                 const std::vector<std::string>& title_lines, const std::string& verdict_line,
                 bool all_pass) {
  open_page(svg, width, height);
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
      ".verdict-line{font-size:14px}\n"
      ".envelope{fill:%s;fill-opacity:0.6;stroke:none}\n"
      "</style>\n",
      kProfileColour, kProfileColour, kOutsideColour, kOutsideColour, kEnvelopeFill);
  put(svg, "<title>%s</title>\n", escaped(title).c_str());
  put(svg, "<rect width=\"%d\" height=\"%d\" fill=\"#fff\"/>\n", width, height);
  for (std::size_t i = 0; i < title_lines.size(); ++i) {
    put(svg, "<text class=\"title\" x=\"%d\" y=\"%d\" text-anchor=\"middle\">%s</text>\n", width / 2,
        26 + static_cast<int>(i) * kHeadRow, escaped(title_lines[i]).c_str());
  }
  if (!verdict_line.empty()) {
    put(svg, "<text class=\"verdict-line%s\" x=\"%d\" y=\"%d\" text-anchor=\"middle\">%s</text>\n",
        all_pass ? " pass" : " fail", width / 2, 26 + static_cast<int>(title_lines.size()) * kHeadRow,
        escaped(verdict_line).c_str());
  }
}

}  // namespace

std::string default_title(const std::vector<Record>& records, const ProfileCheck* check) {
  std::string s = !records.empty() && records[0].srs ? "SRS of " : "PSD of ";
  const std::string folder = records_folder(records);
  if (records.size() <= 3) {
    for (std::size_t i = 0; i < records.size(); ++i) {
      s += (i > 0 ? ", " : "") + records[i].name.substr(folder.size());
    }
  } else {
    s += std::to_string(records.size()) + " records";
  }
  if (!folder.empty()) s += " in " + folder;
  if (check != nullptr) s += " against " + check->name;
  return s;
}

std::string pass_count_line(const std::vector<Verdict>& verdicts) {
  std::size_t passed = 0;
  for (const Verdict& v : verdicts) passed += v.pass ? 1 : 0;
  return std::to_string(passed) + " of " + std::to_string(verdicts.size()) + " records pass";
}

int plot_height(int page_height, bool traces) {
  const int time_h = traces ? kTimePanelHeight + 44 : 0;
  return std::max(kMinPlotHeight, page_height - kFrameTop - kHeadRow - time_h - 64 - kLegendRoom);
}

std::string render_report(const std::vector<Record>& records, const ProfileCheck* check,
                          const std::vector<Verdict>& verdicts, const std::vector<TimeTrace>& traces,
                          const ReportOptions& options, std::string& svg, PageSize* size) {
  const bool srs = !records.empty() && records[0].srs;
  double fmin = 0.0;
  double fmax = 0.0;
  if (std::string why = frequency_range(records, check, options, fmin, fmax); !why.empty()) return why;
  double lv0 = 0.0;
  double lv1 = 0.0;
  if (std::string why = value_range(records, check, srs, fmin, fmax, lv0, lv1); !why.empty()) return why;

  const int width = options.width;
  const std::string title = options.title.empty() ? default_title(records, check) : options.title;
  const std::vector<std::string> title_lines = wrap_text(title, width - 32.0, kTitleFont);
  const std::string verdict_line = check != nullptr ? pass_count_line(verdicts) : "";
  const bool all_pass =
      std::all_of(verdicts.begin(), verdicts.end(), [](const Verdict& v) { return v.pass; });
  const std::string unit = unit_of(records, options);
  // Many records as their envelope, the failing ones (with a check) as curves.
  const bool enveloped = records.size() > 1 && (options.envelope || records.size() > kEnvelopeAbove);
  std::vector<std::size_t> shown;
  for (std::size_t k = 0; k < records.size(); ++k) {
    if (!enveloped || (k < verdicts.size() && !verdicts[k].pass)) shown.push_back(k);
  }
  Envelope env;
  if (enveloped) {
    if (std::string why = envelope_of(records, env); !why.empty()) return why;
  }
  const Legend legend = lay_out_legend(records, check, verdicts, srs, unit, width - kRightMargin - kFrameLeft,
                                       options.title.empty(), shown, enveloped);
  const ReportLayout page =
      lay_out_page(width, options.height, title_lines.size() + (verdict_line.empty() ? 0 : 1),
                   !traces.empty(), legend.height);
  if (size != nullptr) *size = {width, page.height, page.spectrum};

  open_report(svg, width, page.height, title, title_lines, verdict_line, all_pass);
  // A trace takes its record's curve's style; a record drawn only in the
  // envelope has no trace.
  std::vector<TimeTrace> drawn;
  for (const TimeTrace& t : traces) {
    const auto at = std::find(shown.begin(), shown.end(), t.record);
    if (at == shown.end()) continue;
    drawn.push_back(t);
    drawn.back().style = static_cast<std::size_t>(at - shown.begin());
  }
  if (!traces.empty()) draw_time_panel(svg, page.time, drawn, unit);
  draw_spectrum_panel(svg, page.spectrum, fmin, fmax, lv0, lv1,
                      srs ? "Peak acceleration (" + unit + ")" : "PSD (" + unit + "^2/Hz)", srs, records,
                      check, verdicts, shown, enveloped ? &env : nullptr);
  draw_legend(svg, legend, page.legend_top);
  put(svg, "</svg>\n");
  return "";
}

}  // namespace plot
