// Arithmetic of the logarithmic axes: whole-decade ranges, tick positions and
// their labels.
#pragma once

#include <string>
#include <vector>

namespace plot {

// 10^k, correctly rounded. Requires -400 < k < 400.
double decade_value(int k);

// The largest k with 10^k <= v. Requires v finite and > 0.
int decade_floor(double v);

// The smallest k with 10^k >= v. Requires v finite and > 0.
int decade_ceil(double v);

// The whole decades 10^lo .. 10^hi that hold every value from vmin to vmax,
// at least one decade wide; values that lie on one decade get a decade of room
// either side; never beyond 1e-322 .. 1e308. Requires 0 < vmin <= vmax, both
// finite.
struct DecadeRange {
  int lo;
  int hi;
};
DecadeRange decade_range(double vmin, double vmax);

// The label of d * 10^k (d from 1 to 9): plain decimals from 0.001 to 90000
// ("0.01", "1", "20", "1000"), powers otherwise ("1e-6", "2e5").
std::string tick_label(int d, int k);

// The decades an axis may span: log10 of the smallest normal and the largest
// finite double, rounded inwards, so that every tick and every end of an axis
// is a finite, positive number.
inline constexpr double kLogLowest = -307.0;
inline constexpr double kLogHighest = 308.0;

// Keeps the log10 range [lo, hi] inside kLogLowest .. kLogHighest and at least
// a decade wide. Requires lo <= hi, both finite.
void clamp_log_range(double& lo, double& hi);

// True when an axis from vmin to vmax can be drawn: both positive and finite,
// and vmax above vmin by more than a part in 10^9 (a narrower view has no
// distinct pixel positions in double arithmetic).
bool resolvable_range(double vmin, double vmax);

struct Tick {
  double at;          // log10 of the tick's value
  bool major;         // a whole decade
  std::string label;  // empty for an unlabelled tick
};

// The ticks of a log axis from vmin to vmax drawn `length` pixels long, in
// increasing order: the decades inside the range, labelled as densely as
// labels `gap` pixels apart allow (every decade, every 2nd, 5th, 10th ...);
// the multiples 2..9 of each decade when a decade is at least 30 pixels long,
// and labels on those when fewer than two decades carry one. Requires
// 0 < vmin < vmax, both finite, and length, gap > 0.
std::vector<Tick> log_ticks(double vmin, double vmax, double length, double gap);

}  // namespace plot
