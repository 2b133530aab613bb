// The single-degree-of-freedom system as a digital filter: the ramp-invariant
// recursion, exact for an input that is linear between its samples, for the
// absolute acceleration of the mass or its displacement relative to the base,
// both driven by the base acceleration. The system is at rest before the
// first sample, and the input rises to it from zero over one sample step.
#pragma once

#include <cstddef>

namespace srs {

enum class Response {
  kAbsoluteAcceleration,   // of the mass (the shock response spectrum)
  kRelativeDisplacement,   // mass less base (the pseudo-velocity spectrum)
};

// y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] + c1 y[n-1] + c2 y[n-2]; as a
// transfer function (b0 + b1 z^-1 + b2 z^-2) / (1 - c1 z^-1 - c2 z^-2).
struct SdofCoefficients {
  double b0, b1, b2, c1, c2;
};

// The coefficients for natural frequency fn (Hz) and damping ratio zeta at
// sample rate `rate` (Hz). Requires fn > 0, 0 <= zeta < 1, rate > 2 fn.
SdofCoefficients sdof_coefficients(Response response, double fn, double zeta, double rate);

// The filters run side by side over the same input, in lanes that the
// compiler can keep in vector registers: their recursions do not wait on
// each other, so the latency of one sample's arithmetic is hidden.
constexpr std::size_t kLanes = 8;

struct FilterGroup {
  SdofCoefficients c[kLanes];  // unused lanes hold zeros
  double x1 = 0, x2 = 0;       // the last two inputs
  double y1[kLanes] = {}, y2[kLanes] = {};
  double hi[kLanes] = {}, lo[kLanes] = {};  // extremes of y so far (the system starts at rest)
};

// Runs the group over n samples of x, updating its state and extremes.
void run_group(FilterGroup& g, const double* x, std::size_t n);

// Runs lane l of the group alone over n zero inputs (after the record's end),
// and returns the extremes of its output over them in hi and lo. The group's
// input history is left as it was, for the other lanes.
void run_tail(FilterGroup& g, std::size_t l, std::size_t n, double& hi, double& lo);

}  // namespace srs
