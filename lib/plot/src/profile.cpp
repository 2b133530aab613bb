/*
 * Works with a PSD profile of breakpoints joined by straight lines on log-log axes.
 * derive_breakpoints turns lines that give levels or dB/oct slopes into breakpoints, and
 * check_profile enforces the rules that profile_at and profile_rms then rely on: positive finite
 * values and strictly increasing frequencies. profile_rms sums the exact integral of each
 * power-law segment. The srs flag chooses 20 or 10 dB a decade for slopes and levels, and
 * parse_tolerance reads a dB band around the profile.
 */
#include "profile.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <limits>

#include "profile_file.h"

namespace plot {

std::string check_profile(const std::vector<Breakpoint>& points, std::size_t& bad) {
  // `bad` is left at the failing breakpoint, or at points.size() when there are too few. The
  // points are checked before their count, so a single bad point is reported as itself.
  bad = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    bad = i;
    const Breakpoint& b = points[i];
    if (!(b.freq > 0.0) || !std::isfinite(b.freq)) {
      return "the frequency must be a positive number of Hz";
    }
    if (!(b.psd > 0.0) || !std::isfinite(b.psd)) {
      return "the PSD must be positive: a log-log profile has no zero level";
    }
    // Below the normal doubles the level has lost its precision, and the
    // slopes and the rms computed from it theirs.
    if (b.psd < std::numeric_limits<double>::min()) {
      return "the PSD is too small to compute with (below 2.2e-308)";
    }
    // Equal frequencies fail as well.
    if (i > 0 && !(b.freq > points[i - 1].freq)) {
      return "the frequencies must increase from one breakpoint to the next";
    }
  }
  if (points.size() < 2) {
    bad = points.size();
    return "a profile needs at least two breakpoints";
  }
  return "";
}

std::string derive_breakpoints(const std::vector<ProfileLine>& lines, bool srs,
                               std::vector<Breakpoint>& points, std::size_t& bad) {
  points.clear();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    bad = i;
    const ProfileLine& l = lines[i];
    // A level line is taken as given here; its values are not checked.
    if (!l.slope) {
      points.push_back({l.freq, l.value});
      continue;
    }
    if (points.empty()) return "a slope needs a breakpoint before it";
    const Breakpoint& a = points.back();
    if (!(l.freq > a.freq) || !std::isfinite(l.freq)) {
      return "the frequencies must increase from one breakpoint to the next";
    }
    // value dB an octave: db_per_decade · log10(ratio) = value · log2(f / f0).
    const double level =
        a.psd * std::pow(10.0, l.value * std::log2(l.freq / a.freq) / db_per_decade(srs));
    if (!(level > 0.0) || !std::isfinite(level)) return "the slope takes the level beyond the doubles";
    points.push_back({l.freq, level});
  }
  return "";
}

double profile_at(const Profile& p, double f) {
  assert(f >= p.fmin() && f <= p.fmax());
  // The first breakpoint at or above f; an exact breakpoint gives its own PSD.
  const auto hi = std::lower_bound(p.points.begin(), p.points.end(), f,
                                   [](const Breakpoint& b, double v) { return b.freq < v; });
  // An exact hit also covers f = fmin, where hi is the first breakpoint and hi − 1 would not
  // exist.
  if (hi->freq == f) return hi->psd;
  const Breakpoint& a = *(hi - 1);
  const Breakpoint& b = *hi;
  // t is f's place in log frequency, and the PSD is interpolated in log level: from (10 Hz, 1) to
  // (100 Hz, 0.01), f = 31.6 gives t = 0.5 and a PSD of 0.1.
  const double t = std::log(f / a.freq) / std::log(b.freq / a.freq);
  return a.psd * std::pow(b.psd / a.psd, t);
}

double segment_mean_square(const Breakpoint& a, const Breakpoint& b) {
  assert(a.freq > 0.0 && b.freq > a.freq && a.psd > 0.0 && b.psd > 0.0);
  // PSD = p1·(f/f1)^n with n = ln(p2/p1) / ln(f2/f1); its integral is
  // p1·f1·((f2/f1)^(n+1) − 1)/(n + 1) = p1·f1·expm1((n+1)·L)/(n+1), L = ln(f2/f1),
  // whose limit at n = −1 is p1·f1·L. The expm1 form has no cancellation near
  // that slope either.
  const double L = std::log(b.freq / a.freq);
  const double n1 = std::log(b.psd / a.psd) / L + 1.0;
  const double x = n1 * L;
  // x is 0 exactly when the slope is −1. A flat segment has n1 = 1 and gives p1·f1·(f2/f1 − 1) =
  // p1·(f2 − f1).
  const double span = x == 0.0 ? L : std::expm1(x) / n1;
  return a.psd * a.freq * span;
}

double profile_rms(const Profile& p) {
  double sum = 0.0;
  for (std::size_t i = 1; i < p.points.size(); ++i) {
    sum += segment_mean_square(p.points[i - 1], p.points[i]);
  }
  return std::sqrt(sum);
}

double slope_db_per_octave(const Breakpoint& a, const Breakpoint& b) {
  // Always 10·log10 of the PSD ratio, whatever srs is.
  return 10.0 * std::log10(b.psd / a.psd) / std::log2(b.freq / a.freq);
}

namespace {

// A finite decimal number that fills [first, last), with an optional '+'.
bool read_db(const char* first, const char* last, double& out) {
  // A single leading '+' is allowed, and from_chars itself reads a '-'; a second '+' is rejected,
  // and the fixed format rejects exponents.
  if (first != last && *first == '+') ++first;
  if (first == last || *first == '+') return false;
  const auto r = std::from_chars(first, last, out, std::chars_format::fixed);
  return r.ec == std::errc() && r.ptr == last && std::isfinite(out);
}

}  // namespace

std::string parse_tolerance(const std::string& text, Tolerance& out) {
  const char* first = text.data();
  const char* last = first + text.size();
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) {
    double d = 0.0;
    if (!read_db(first, last, d) || d < 0.0) {
      return "must be a number of dB, 0 or more, or BELOW:ABOVE such as -3:+6";
    }
    // A single number is a band on both sides: "3" gives −3 to +3.
    out = {-d, d};
    return "";
  }
  Tolerance t{};
  // "-3:+6" gives −3 below and 6 above.
  if (!read_db(first, first + colon, t.below) || !read_db(first + colon + 1, last, t.above)) {
    return "must be BELOW:ABOVE in dB, such as -3:+6";
  }
  if (t.below > 0.0 || t.above < 0.0) {
    return "the limit below must be 0 or less and the limit above 0 or more, such as -3:+6";
  }
  out = t;
  return "";
}

double db_per_decade(bool srs) { return srs ? 20.0 : 10.0; }

double level_db(double a, double b, bool srs) { return db_per_decade(srs) * std::log10(a / b); }

}  // namespace plot
