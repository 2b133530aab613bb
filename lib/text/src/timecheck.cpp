#include "timecheck.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <string>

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
    if (above > limit) return Step{max_where_, max_step_};
  } else if (below > limit) {
    return Step{min_where_, min_step_};
  }
  // An undefined step (a time beyond the range of double) is told by
  // first_backward; nothing is said of it here.
  return std::nullopt;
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
