// The natural frequencies of a spectrum.
#pragma once

#include <vector>

namespace srs {

// fmin * 2^(k / per_octave) for k = 0, 1, ... while it is at most fmax (a
// relative 1e-9 above fmax still counts, so that fmax itself is in the grid
// when it lies on it in decimal), then fmax when it is not: the grid ends
// where it was asked to, its last step shortened. Requires
// 0 < fmin <= fmax, per_octave >= 1.
std::vector<double> octave_grid(double fmin, double fmax, unsigned per_octave);

// How many values octave_grid(fmin, fmax, per_octave) has, without making
// them (it may be one more than that where fmax lies on the grid): for any
// positive fmin and fmax, however far apart.
double octave_grid_size(double fmin, double fmax, unsigned per_octave);

// The most natural frequencies a grid may have: far more than any spectrum
// needs, few enough that the filters' memory and time stay bounded.
constexpr double kMaxGridSize = 100000;

}  // namespace srs
