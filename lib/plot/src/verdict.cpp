#include "verdict.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "band.h"
#include "svg_text.h"

namespace plot {

namespace {

// The frequency step of lines spread evenly over [freq.front(), freq.back()];
// 0 when there is none.
double step_of(const std::vector<double>& freq) {
  const std::size_t n = freq.size();
  if (n < 2) return 0.0;
  const double df = (freq[n - 1] - freq[0]) / static_cast<double>(n - 1);
  return df > 0.0 && std::isfinite(df) ? df : 0.0;
}

std::string percent(double pct) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f%%", pct);
  return buf;
}

}  // namespace

PsdRms psd_rms(const std::vector<double>& freq, const std::vector<double>& psd, double fmin,
               double fmax) {
  PsdRms r;
  const double df = step_of(freq);
  if (df == 0.0) return r;
  r.known = true;
  r.value = std::sqrt(band::mean_square(psd, freq[0], df, fmin, fmax));
  return r;
}

double profile_mean_square(const Profile& p, double f1, double f2) {
  double sum = 0.0;
  for (std::size_t i = 1; i < p.points.size(); ++i) {
    Breakpoint a = p.points[i - 1];
    Breakpoint b = p.points[i];
    if (b.freq <= f1 || a.freq >= f2) continue;
    if (a.freq < f1) a = {f1, profile_at(p, f1)};
    if (b.freq > f2) b = {f2, profile_at(p, f2)};
    if (b.freq > a.freq) sum += segment_mean_square(a, b);
  }
  return sum;
}

Verdict judge(const Record& r, const Profile& p, const Rules& rules) {
  Verdict v;
  const double f1 = rules.band_lo;
  const double f2 = rules.band_hi;
  const double df = step_of(r.freq);
  v.band_width = f2 - f1;
  if (!r.freq.empty()) {
    v.first_freq = r.freq.front();
    v.last_freq = r.freq.back();
  }
  // A line stands for the interval of width df around it: the lines cover the
  // band when those intervals reach its ends. A single line covers nothing.
  v.covers = df > 0.0 && v.first_freq - df / 2.0 <= f1 && v.last_freq + df / 2.0 >= f2;
  if (r.srs && df > 0.0 && v.first_freq > 0.0) {
    // An SRS's natural frequencies are spaced by a ratio: each stands for
    // half a step either side on a log axis.
    const double half = std::sqrt(std::pow(v.last_freq / v.first_freq,
                                           1.0 / static_cast<double>(r.freq.size() - 1)));
    v.covers = v.first_freq / half <= f1 && v.last_freq * half >= f2;
  }
  bool first = true;
  for (std::size_t i = 0; i < r.freq.size(); ++i) {
    const double f = r.freq[i];
    // A PSD's line is in the band by the part of its interval there, as in the
    // band's rms: an edge line that reaches in counts, whatever its centre.
    // An SRS's lines are points, not bands: each stands for an equal share.
    const bool by_width = df > 0.0 && !r.srs;
    const double width = by_width ? band::line_width_in(f, df, f1, f2) : 0.0;
    if (by_width ? !(width > 0.0) : !(f >= f1 && f <= f2)) continue;
    ++v.lines;
    const double x = r.value[i];
    if (!std::isfinite(x)) {
      ++v.invalid;
      v.outside.push_back({i, std::nan("")});
      v.outside_width += width;
      continue;
    }
    // A level of zero or below is as far under the profile as a level can be.
    // An edge line counted by its part inside the band is judged against
    // the profile at the band's edge, where that part lies.
    const double level = profile_at(p, std::clamp(f, std::max(f1, p.fmin()), std::min(f2, p.fmax())));
    const double db = x > 0.0 ? level_db(x, level, r.srs) : -HUGE_VAL;
    if (first || db < v.lowest_db) {
      v.lowest_db = db;
      v.lowest_freq = f;
    }
    if (first || db > v.highest_db) {
      v.highest_db = db;
      v.highest_freq = f;
    }
    first = false;
    if (db < rules.tolerance.below) {
      ++v.below;
      v.outside.push_back({i, rules.tolerance.below - db});
      v.outside_width += width;
    } else if (db > rules.tolerance.above) {
      ++v.above;
      v.outside.push_back({i, db - rules.tolerance.above});
      v.outside_width += width;
    } else {
      ++v.within;
    }
  }
  if (rules.rms) {
    v.profile_rms = std::sqrt(profile_mean_square(p, f1, f2));
    v.rms = psd_rms(r.freq, r.value, f1, f2);
    if (v.rms.known) v.rms_db = 20.0 * std::log10(v.rms.value / v.profile_rms);
  }

  // The reasons, in the order a reader checks them.
  std::string why;
  const auto add = [&why](const std::string& s) { why += (why.empty() ? "" : "; ") + s; };
  const std::string band = short_number(f1) + " to " + short_number(f2) + " Hz";
  if (v.lines == 0) add("no line in the band " + band);
  if (!v.covers && v.lines > 0) {
    add("covers " + short_number(v.first_freq) + " to " + short_number(v.last_freq) + " Hz of " + band);
  }
  // Lines spaced unevenly (an SRS on its own grid) are judged by their count.
  const bool by_count = df == 0.0 || r.srs;
  const double share = by_count ? (v.lines > 0 ? 100.0 * static_cast<double>(v.lines - v.within) /
                                                     static_cast<double>(v.lines)
                                               : 0.0)
                                : v.outside_pct();
  if (by_count) v.outside_width = share / 100.0 * v.band_width;
  if (v.lines > 0 && v.within < v.lines && !(share <= rules.allow_pct)) {
    add(percent(share) + " of the band outside " + tolerance_text(rules.tolerance) + " (" +
        short_number(rules.allow_pct) + "% allowed)");
  }
  if (rules.rms) {
    if (!v.rms.known) {
      add("rms unknown: the lines are not a frequency step apart");
    } else if (!(std::fabs(v.rms_db) <= rules.rms_tolerance)) {
      add("rms " + signed_db(v.rms_db) + " dB (" + short_number(rules.rms_tolerance) + " dB allowed)");
    }
  }
  v.reason = why;
  v.pass = why.empty();
  return v;
}

Excursion worst_excursion(const Verdict& v, const Rules& rules) {
  if (v.lines <= v.invalid) return {};
  const bool high = v.highest_db - rules.tolerance.above >= rules.tolerance.below - v.lowest_db;
  return {true, high ? v.highest_db : v.lowest_db, high ? v.highest_freq : v.lowest_freq};
}

std::size_t first_negative(const std::vector<double>& values) {
  std::size_t i = 0;
  while (i < values.size() && !(values[i] < 0.0)) ++i;
  return i;
}

std::string negative_psd_message(double value) {
  return "a negative PSD, " + short_number(value) +
         ": a PSD is a mean square, never below zero; no rms can be computed from this file";
}

std::string signed_db(double db) {
  if (std::isinf(db)) return db < 0 ? "-inf" : "+inf";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%+.2f", db);
  // No sign on a level that rounds to nothing.
  if (std::string(buf) == "+0.00" || std::string(buf) == "-0.00") return "0.00";
  return buf;
}

std::string tolerance_text(const Tolerance& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s/%s dB", t.below == 0.0 ? "-0" : short_number(t.below).c_str(),
                ("+" + short_number(t.above)).c_str());
  return buf;
}

std::string verdict_line(const Record& r, const Verdict& v, const Rules& rules) {
  std::string s = r.name + ": " + (v.pass ? "pass" : "FAIL") + ": ";
  const std::string band = short_number(rules.band_lo) + " to " + short_number(rules.band_hi) + " Hz";
  if (v.lines == 0) return s + "no line in the band " + band;
  if (!v.covers) {
    s += "covers " + short_number(v.first_freq) + " to " + short_number(v.last_freq) + " Hz of " +
         band + "; ";
  }
  // Rounded down, so that a record with a line outside never shows 100.0%.
  const double share = std::floor(1000.0 * static_cast<double>(v.within) /
                                  static_cast<double>(v.lines)) / 10.0;
  s += percent(share) + " of " + std::to_string(v.lines) + " lines from " + band + " within " +
       tolerance_text(rules.tolerance);
  std::string outside;
  const auto add = [&outside](std::size_t n, const std::string& what) {
    if (n == 0) return;
    outside += (outside.empty() ? " (" : ", ") + std::to_string(n) + " " + what;
  };
  // How far beyond its limit the furthest line lies, as a plain amount.
  const auto beyond = [](double db) {
    if (std::isinf(db)) return std::string("an unbounded amount (a level of 0)");
    char b[32];
    std::snprintf(b, sizeof b, "%.2f dB", db);
    return std::string(b);
  };
  add(v.above, "above, by up to " + beyond(v.highest_db - rules.tolerance.above));
  add(v.below, "below, by up to " + beyond(rules.tolerance.below - v.lowest_db));
  add(v.invalid, "not finite");
  if (!outside.empty()) s += outside + ")";
  if (rules.allow_pct > 0.0) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "; %.2f%% of the band outside, %s%% allowed", v.outside_pct(),
                  short_number(rules.allow_pct).c_str());
    s += buf;
  }
  if (v.lines > v.invalid) {
    s += "; lowest " + signed_db(v.lowest_db) + " dB at " + short_number(v.lowest_freq) +
         " Hz, highest " + signed_db(v.highest_db) + " dB at " + short_number(v.highest_freq) +
         " Hz";
  }
  if (!rules.rms) return s;
  if (v.rms.known) {
    s += "; rms " + short_number(v.rms.value) + " against " + short_number(v.profile_rms) + " (" +
         signed_db(v.rms_db) + " dB, " + short_number(rules.rms_tolerance) + " dB allowed)";
  } else {
    s += "; rms unknown: the lines are not a frequency step apart";
  }
  return s;
}

}  // namespace plot
