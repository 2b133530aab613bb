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

// True when the recursion represents natural frequency fn at this rate: fn
// below rate / 2, and the phase of one sample, 2 pi fn sqrt(1 - zeta^2) /
// rate, not below the smallest normal double (where it would lose its
// digits, then vanish).
bool sdof_represents(double fn, double zeta, double rate);

// The extremes of lane l's output on zero input after the record, over its
// first n samples (n a whole number, at least 2, and as large as a double
// holds), returned in hi and lo: the first two as run_group would compute
// them, the input falling to zero over the first; from the second on, the
// output is the free response of the system, a damped sinusoid sampled,
// found in closed form. Its largest and smallest samples lie beside the
// extremes of the continuous curve or at the ends, so the cost grows with
// the periods the samples span, not with n. fn, zeta and rate are those of the lane's coefficients, which
// sdof_represents; otherwise hi and lo are NaN.
void tail_extremes(const FilterGroup& g, std::size_t l, double fn, double zeta, double rate,
                   double n, double& hi, double& lo);

}  // namespace srs
