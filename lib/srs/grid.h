// The natural frequencies of a spectrum.
#pragma once

#include <vector>

namespace srs {

// fmin * 2^(k / per_octave) for k = 0, 1, ... while it is at most fmax (a
// relative 1e-9 above fmax still counts, so that fmax itself is in the grid
// when it lies on it in decimal). Requires 0 < fmin <= fmax, per_octave >= 1.
std::vector<double> octave_grid(double fmin, double fmax, unsigned per_octave);

}  // namespace srs
