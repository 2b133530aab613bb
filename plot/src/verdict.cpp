/*
 * Judges a PSD record against a test profile and puts the result into one line of text. judge
 * walks the record's lines inside the profile's band, levels each against the profile in dB
 * through psd_db and profile_at, and counts them as within, below, above or invalid while tracking
 * the extremes. It then compares psd_rms over the band with profile_rms. Verdict::passes reduces
 * all of that to pass or fail, and verdict_line formats it with signed_db, tolerance_text and
 * short_number.
 */
#include "verdict.h"

#include <cmath>
#include <cstdio>

#include "svg_text.h"

namespace plot {

PsdRms psd_rms(const std::vector<double>& freq, const std::vector<double>& psd, double fmin,
               double fmax) {
  PsdRms r;
  const std::size_t n = freq.size();
  if (n < 2) return r;
  // The step is the span over n - 1 steps: lines at 0, 10, ... 120 Hz give 120 / 12 = 10 Hz. The
  // negated test also rejects a NaN step, and an infinite one leaves known false.
  const double df = (freq[n - 1] - freq[0]) / static_cast<double>(n - 1);
  if (!(df > 0.0) || std::isinf(df)) return r;
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    // Every band line adds a whole df, end lines included, so ten lines from 10 to 100 Hz add up
    // to 100 Hz against the profile's 90. Lines with a PSD that is not finite are left out of the
    // sum.
    if (freq[i] >= fmin && freq[i] <= fmax && std::isfinite(psd[i])) sum += psd[i] * df;
  }
  r.known = true;
  r.value = std::sqrt(sum);
  return r;
}

bool Verdict::passes(double rms_tolerance) const {
  // lines > 0 keeps an empty band from passing. within == lines makes any invalid, below or above
  // line a failure.
  return lines > 0 && within == lines && rms.known && std::fabs(rms_db) <= rms_tolerance;
}

Verdict judge(const Record& r, const Profile& p, const Tolerance& t) {
  Verdict v;
  bool first = true;
  for (std::size_t i = 0; i < r.freq.size(); ++i) {
    const double f = r.freq[i];
    // The negated comparison also skips a NaN frequency.
    if (!(f >= p.fmin() && f <= p.fmax())) continue;
    ++v.lines;
    const double x = r.psd[i];
    if (!std::isfinite(x)) {
      ++v.invalid;
      continue;
    }
    // A PSD of zero or below is as far under the profile as a level can be.
    const double db = x > 0.0 ? psd_db(x, profile_at(p, f)) : -HUGE_VAL;
    // first seeds both extremes from the first finite line, whatever the fields' initial 0.0
    // values are.
    if (first || db < v.lowest_db) {
      v.lowest_db = db;
      v.lowest_freq = f;
    }
    if (first || db > v.highest_db) {
      v.highest_db = db;
      v.highest_freq = f;
    }
    first = false;
    // The limits are inclusive: a level exactly at t.below or t.above counts as within.
    if (db < t.below) {
      ++v.below;
    } else if (db > t.above) {
      ++v.above;
    } else {
      ++v.within;
    }
  }
  v.profile_rms = profile_rms(p);
  v.rms = psd_rms(r.freq, r.psd, p.fmin(), p.fmax());
  // This is an amplitude ratio, so an rms twice the profile's gives +6.02 dB.
  if (v.rms.known) v.rms_db = 20.0 * std::log10(v.rms.value / v.profile_rms);
  return v;
}

std::string signed_db(double db) {
  // The infinite level comes from a PSD of zero, which judge sets to -HUGE_VAL.
  if (std::isinf(db)) return db < 0 ? "-inf" : "+inf";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%+.2f", db);
  // No sign on a level that rounds to nothing.
  if (std::string(buf) == "+0.00" || std::string(buf) == "-0.00") return "0.00";
  return buf;
}

std::string tolerance_text(const Tolerance& t) {
  char buf[64];
  // A lower limit of zero is written "-0", so 0:+3 shows as "-0/+3 dB". Other lower limits carry
  // their own minus sign from short_number, and the upper limit gets an explicit "+".
  std::snprintf(buf, sizeof buf, "%s/%s dB", t.below == 0.0 ? "-0" : short_number(t.below).c_str(),
                ("+" + short_number(t.above)).c_str());
  return buf;
}

std::string verdict_line(const std::string& name, const Verdict& v, const Profile& p,
                         const Tolerance& t, double rms_tolerance) {
  std::string s = name + ": " + (v.passes(rms_tolerance) ? "pass" : "FAIL") + ": ";
  const std::string band = short_number(p.fmin()) + " to " + short_number(p.fmax()) + " Hz";
  if (v.lines == 0) return s + "no line in the profile's band, " + band;
  // Rounded down, so that a record with a line outside never shows 100.0%.
  const double share = std::floor(1000.0 * static_cast<double>(v.within) /
                                  static_cast<double>(v.lines)) / 10.0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f%%", share);
  s += std::string(buf) + " of " + std::to_string(v.lines) + " lines from " + band + " within " +
       tolerance_text(t);
  std::string outside;
  // The first nonzero count opens the parenthesis and later ones follow a comma. A zero count
  // writes nothing.
  const auto add = [&outside](std::size_t n, const std::string& what) {
    if (n == 0) return;
    outside += (outside.empty() ? " (" : ", ") + std::to_string(n) + " " + what;
  };
  // How far beyond its limit the furthest line lies, as a plain amount.
  const auto beyond = [](double db) {
    if (std::isinf(db)) return std::string("an unbounded amount (a PSD of 0)");
    char b[32];
    std::snprintf(b, sizeof b, "%.2f dB", db);
    return std::string(b);
  };
  // The excess is measured from the extreme line: a highest level of 3.1 against a limit of 3
  // gives 0.10 dB.
  add(v.above, "above, by up to " + beyond(v.highest_db - t.above));
  add(v.below, "below, by up to " + beyond(t.below - v.lowest_db));
  add(v.invalid, "not finite");
  if (!outside.empty()) s += outside + ")";
  // The extremes are shown only when at least one line was finite and so set them.
  if (v.lines > v.invalid) {
    s += "; lowest " + signed_db(v.lowest_db) + " dB at " + short_number(v.lowest_freq) +
         " Hz, highest " + signed_db(v.highest_db) + " dB at " + short_number(v.highest_freq) +
         " Hz";
  }
  if (v.rms.known) {
    s += "; rms " + short_number(v.rms.value) + " against " + short_number(v.profile_rms) + " (" +
         signed_db(v.rms_db) + " dB, " + short_number(rms_tolerance) + " dB allowed)";
  } else {
    // Here psd_rms found fewer than two lines, or a step that is not positive and finite.
    s += "; rms unknown: the lines are not a frequency step apart";
  }
  return s;
}

}  // namespace plot
