// The part of a one-sided spectrum that lies in a frequency band: lines spaced
// df apart, each standing for the interval of width df centred on it. One
// rule for every use: a line counts in a band by this width, in the band's
// rms and in a check of its lines alike.
#pragma once

#include <cmath>
#include <cstddef>
#include <span>

namespace band {

// The width of [f - df/2, f + df/2] that lies inside [f1, f2]: df for a line
// well inside, less for an edge line, 0 beyond. A one-sided spectrum holds
// the power of the negative frequencies too: the part of the interval below
// 0 Hz is folded back above it for the line at 0 Hz, and the part beyond the
// Nyquist frequency `nyquist` back below it for the line there, so the 0 Hz line (and the Nyquist line) stands
// for df over half an interval, and a band from 0 Hz to the Nyquist
// frequency holds every line whole. A line is in the band when its width
// there is above 0. Requires df >= 0, f1 <= f2.
double line_width_in(double f, double df, double f1, double f2, double nyquist = HUGE_VAL);

// The mean square of a PSD over [f1, f2] Hz (its rms squared): the sum of
// psd[k] times the width of line k's interval inside the band, line k at
// f0 + k·df. Lines whose PSD is not finite are left out. Requires df > 0 and
// f1 <= f2.
double mean_square(std::span<const double> psd, double f0, double df, double f1, double f2,
                   double nyquist = HUGE_VAL);

}  // namespace band
