#include "log_axis.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace plot {

double decade_value(int k) {
  assert(k > -400 && k < 400);
  // From the decimal text, so that 1e-6 is the double nearest to it, the same
  // double a file's "1.000000e-006" reads as.
  char text[16];
  const int n = std::snprintf(text, sizeof text, "1e%d", k);
  double v = 0.0;
  const auto r = std::from_chars(text, text + n, v);
  if (r.ec == std::errc::result_out_of_range) return k < 0 ? 0.0 : HUGE_VAL;
  return v;
}

int decade_floor(double v) {
  assert(std::isfinite(v) && v > 0.0);
  int k = static_cast<int>(std::floor(std::log10(v)));
  // log10 may land one off next to a power of ten; the decimal powers decide.
  while (k < 308 && decade_value(k + 1) <= v) ++k;
  while (k > -330 && decade_value(k) > v) --k;
  return k;
}

int decade_ceil(double v) {
  const int k = decade_floor(v);
  return decade_value(k) == v ? k : k + 1;
}

DecadeRange decade_range(double vmin, double vmax) {
  assert(vmin > 0.0 && vmin <= vmax && std::isfinite(vmax));
  // Clamped to the decades a double holds; the few values beyond them are
  // drawn on the frame.
  DecadeRange r{std::max(decade_floor(vmin), -322), std::min(decade_ceil(vmax), 308)};
  if (r.hi == r.lo) {
    if (r.lo > -322) --r.lo;
    if (r.hi < 308) ++r.hi;
  }
  return r;
}

void clamp_log_range(double& lo, double& hi) {
  assert(lo <= hi && std::isfinite(lo) && std::isfinite(hi));
  lo = std::clamp(lo, kLogLowest, kLogHighest - 1.0);
  hi = std::clamp(hi, lo + 1.0, kLogHighest);
}

bool resolvable_range(double vmin, double vmax) {
  return vmin > 0.0 && std::isfinite(vmax) && vmax > vmin && (vmax - vmin) / vmin > 1e-9;
}

std::string tick_label(int d, int k) {
  assert(d >= 1 && d <= 9);
  std::string s;
  if (k < -3 || k > 4) {
    s = std::to_string(d) + "e" + std::to_string(k);
  } else if (k >= 0) {
    s = std::to_string(d) + std::string(static_cast<std::size_t>(k), '0');
  } else {
    s = "0." + std::string(static_cast<std::size_t>(-k - 1), '0') + std::to_string(d);
  }
  return s;
}

std::vector<Tick> log_ticks(double vmin, double vmax, double length, double gap) {
  assert(vmin > 0.0 && vmin < vmax && std::isfinite(vmax) && length > 0.0 && gap > 0.0);
  const double lo = std::log10(vmin);
  const double hi = std::log10(vmax);
  const double per_decade = length / (hi - lo);
  // A range no double arithmetic can divide into ticks gets none.
  if (!(per_decade > 0.0) || !std::isfinite(per_decade)) return {};
  long step = 1;
  for (long base = 1; per_decade * static_cast<double>(step) < gap && base < 100000; base *= 10) {
    for (const long s : {base, 2 * base, 5 * base}) {
      step = s;
      if (per_decade * static_cast<double>(step) >= gap) break;
    }
  }
  std::vector<Tick> ticks;
  const int first = decade_ceil(vmin);
  const int last = decade_floor(vmax);
  int labelled = 0;
  for (int k = first; k <= last; ++k) {
    const bool label = k % step == 0;
    // Decades closer than 3 pixels would only grey the panel.
    if (!label && per_decade < 3.0) continue;
    ticks.push_back({static_cast<double>(k), true, label ? tick_label(1, k) : std::string()});
    labelled += label ? 1 : 0;
  }
  if (per_decade >= 30.0) {
    for (int k = first - 1; k <= last; ++k) {
      for (int d = 2; d <= 9; ++d) {
        const double v = d * decade_value(k);
        if (v < vmin || v > vmax) continue;
        ticks.push_back({static_cast<double>(k) + std::log10(static_cast<double>(d)), false, {}});
      }
    }
    std::sort(ticks.begin(), ticks.end(), [](const Tick& a, const Tick& b) { return a.at < b.at; });
    if (labelled < 2) {
      // Too few decades to read the axis by: label what fits between them.
      std::vector<double> taken;
      for (const Tick& t : ticks) {
        if (!t.label.empty()) taken.push_back(t.at);
      }
      for (Tick& t : ticks) {
        if (t.major) continue;
        const bool fits = std::all_of(taken.begin(), taken.end(), [&](double at) {
          return std::fabs(at - t.at) * per_decade >= gap;
        });
        if (!fits) continue;
        const int k = static_cast<int>(std::floor(t.at + 1e-9));
        const int d = static_cast<int>(std::lround(std::pow(10.0, t.at - k)));
        t.label = tick_label(d, k);
        taken.push_back(t.at);
      }
    }
  }
  return ticks;
}

}  // namespace plot
