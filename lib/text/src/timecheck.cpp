#include "timecheck.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "csv_text.h"

std::optional<TimeCheck::Step> TimeCheck::uneven_step(double dt) const {
  assert(dt > 0.0);
  if (count_ < 2) return std::nullopt;
  // Every step lies between the two extremes, so the one farthest from dt is
  // the smallest or the largest. Text rounding of the times moves a step by
  // a unit of the last written digit at most, far less than dt / 2 for any
  // time written with enough digits to tell its neighbours apart.
  const double below = dt - min_step_;
  const double above = max_step_ - dt;
  const double limit = 0.5 * dt;
  if (above >= below) {
    if (above > limit) return Step{max_where_, max_step_, max_before_, max_time_};
  } else if (below > limit) {
    return Step{min_where_, min_step_, min_before_, min_time_};
  }
  // An undefined step (a time beyond the range of double) is told by
  // first_backward; nothing is said of it here.
  return std::nullopt;
}

namespace {

// A unit of the last digit of the shortest text of v: 0.025 -> 0.001, 1200 -> 100;
// 0 for a value that is 0 or not finite.
double last_digit_unit(double v) {
  if (v == 0 || !std::isfinite(v)) return 0;
  const std::string t = shortest(v);
  int exp10 = 0;
  std::size_t e = t.find_first_of("eE");
  if (e != std::string::npos) {
    std::from_chars(t.data() + e + 1 + (t[e + 1] == '+' ? 1 : 0), t.data() + t.size(), exp10);
  } else {
    e = t.size();
  }
  const std::string_view mantissa(t.data(), e);
  const std::size_t point = mantissa.find('.');
  if (point != std::string_view::npos) {
    exp10 -= static_cast<int>(mantissa.size() - point - 1);
  } else {
    // Trailing zeros of a whole number are no digits of its precision.
    for (std::size_t k = mantissa.size(); k > 1 && mantissa[k - 1] == '0'; --k) ++exp10;
  }
  return std::pow(10.0, exp10);
}

}  // namespace

std::optional<TimeCheck::Step> TimeCheck::deviation(double dt, double tolerance) const {
  assert(dt > 0.0 && tolerance >= 0.0);
  if (count_ < 2) return std::nullopt;
  const bool longer = max_step_ - dt >= dt - min_step_;
  const Step s = longer ? Step{max_where_, max_step_, max_before_, max_time_}
                        : Step{min_where_, min_step_, min_before_, min_time_};
  const double off = std::abs(s.size - dt);
  if (!(off > tolerance * dt)) return std::nullopt;  // no stretch is farther than a step
  // Times rounded to a last digit move a step by less than one unit of it:
  // steps of 20 and 21 us around a mean of 20.83 us are even times written
  // to the microsecond. The finer of the two texts is taken, as the shortest
  // text drops trailing zeros. A mean step within kWhole of a whole number of
  // units is taken as that number: the times are then exact, and a step of
  // one unit more, a sample missing, is a gap, not rounding.
  constexpr double kWhole = 0.05;
  double unit = 0;
  for (const double t : {s.before, s.time}) {
    const double u = last_digit_unit(t);
    if (u > 0 && (unit == 0 || u < unit)) unit = u;
  }
  if (unit > 0) {
    const double units = dt / unit;
    const bool exact = std::abs(units - std::round(units)) <= kWhole;
    if (!exact && off < unit * (1 - 1e-9)) return stretch_deviation(dt, tolerance);
  }
  return s;
}

std::optional<TimeCheck::Step> TimeCheck::stretch_deviation(double dt, double tolerance) const {
  std::optional<Step> far;
  double far_off = 0;
  const std::uint64_t last = count_ - 1;
  for (std::size_t j = 0; j < nmarks_; ++j) {
    const Mark a = marks_[j];
    const Mark b = j + 1 < nmarks_ ? marks_[j + 1] : Mark{last, prev_, last_where_};
    if (b.place <= a.place) continue;
    const auto steps = static_cast<double>(b.place - a.place);
    const double mean = (b.time - a.time) / steps;
    const double off = std::abs(mean - dt);
    // Each time within half a unit of its own: the stretch's mean step and
    // the whole record's move by at most a unit over their steps.
    const double unit = std::min(last_digit_unit(a.time) > 0 ? last_digit_unit(a.time) : 1e300,
                                 last_digit_unit(b.time) > 0 ? last_digit_unit(b.time) : 1e300);
    const double rounding = unit < 1e300 ? unit / steps + unit / static_cast<double>(last) : 0;
    if (off > tolerance * dt && off > rounding && off > far_off) {
      far_off = off;
      far = Step{b.where, mean, a.time, b.time, b.place - a.place};
    }
  }
  return far;
}

namespace {

// The shortest text of v as digits d and an exponent e, v = d * 10^e; false
// when it has more digits than an int64 holds.
bool decimal_of(double v, std::int64_t& d, int& e) {
  const std::string t = shortest(v);
  std::string digits;
  e = 0;
  bool point = false;
  std::size_t i = 0;
  const bool negative = i < t.size() && t[i] == '-';
  if (negative) ++i;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (c >= '0' && c <= '9') {
      digits += c;
      if (point) --e;
    } else if (c == '.') {
      point = true;
    } else if (c == 'e' || c == 'E') {
      int x = 0;
      const char* from = t.data() + i + 1;
      if (*from == '+') ++from;
      if (std::from_chars(from, t.data() + t.size(), x).ec != std::errc()) return false;
      e += x;
      break;
    } else {
      return false;  // inf, nan
    }
  }
  if (digits.empty() || digits.size() > 17) return false;
  d = 0;
  for (const char c : digits) d = d * 10 + (c - '0');
  if (negative) d = -d;
  return true;
}

constexpr std::int64_t kExact = std::int64_t{1} << 53;  // integers below are exact doubles

}  // namespace

double decimal_rate(double first, double last, std::uint64_t steps, int exp10) {
  std::int64_t d1 = 0, d2 = 0;
  int e1 = 0, e2 = 0;
  if (!decimal_of(first, d1, e1) || !decimal_of(last, d2, e2)) return 0;
  if (steps == 0 || steps >= static_cast<std::uint64_t>(kExact)) return 0;
  // Both on the finer exponent.
  const int e = std::min(e1, e2);
  for (int k = e1; k > e; --k) {
    if (d1 > kExact || d1 < -kExact) return 0;
    d1 *= 10;
  }
  for (int k = e2; k > e; --k) {
    if (d2 > kExact || d2 < -kExact) return 0;
    d2 *= 10;
  }
  if (d2 <= d1) return 0;
  const std::int64_t span = d2 - d1;  // in units of 10^(e + exp10) s
  if (span >= kExact) return 0;
  // rate = steps / (span * 10^x) with both factors exact integers in doubles.
  const int x = e + exp10;
  double num = static_cast<double>(steps);
  double den = static_cast<double>(span);
  for (int k = 0; k < -x; ++k) {
    num *= 10;
    if (!(num < static_cast<double>(kExact))) return 0;
  }
  for (int k = 0; k < x; ++k) {
    den *= 10;
    if (!(den < static_cast<double>(kExact))) return 0;
  }
  return num / den;
}
