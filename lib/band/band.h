// The part of a spectrum that lies in a frequency band: lines spaced df apart,
// each standing for the interval of width df centred on it.
#pragma once

#include <cstddef>
#include <span>

namespace band {

// The width of [f - df/2, f + df/2] that lies inside [f1, f2]: df for a line
// well inside, less for an edge line, 0 beyond. Requires df >= 0, f1 <= f2.
double line_width_in(double f, double df, double f1, double f2);

// The mean square of a PSD over [f1, f2] Hz (its rms squared): the sum of
// psd[k] times the width of line k's interval inside the band, line k at
// f0 + k·df. Lines whose PSD is not finite are left out. Requires df > 0 and
// f1 <= f2.
double mean_square(std::span<const double> psd, double f0, double df, double f1, double f2);

}  // namespace band
