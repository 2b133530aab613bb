// The classical shock spectra of the half-sine pulse, for the tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

// The classical spectra of a half-sine pulse of amplitude A and duration tau
// for the undamped system (Harris' Shock and Vibration Handbook, the chapter
// on shock response spectra; also Lalanne, Mechanical Shock), with
// h = 2 fn tau: during the pulse the response is
// A h^2/(h^2-1) (sin(pi t/tau) - sin(h pi t/tau)/h), whose extremes lie where
// pi t/tau = 2 pi n/(h+1) or 2 pi n/|h-1|, or at t = tau; after it the
// residual is 2 A h |cos(pi h/2)| / |h^2-1|.
inline double half_sine_primary(double h) {
  auto y = [h](double th) { return h * h / (h * h - 1) * (std::sin(th) - std::sin(h * th) / h); };
  double best = std::fabs(y(std::numbers::pi));
  for (const double d : {h + 1, std::fabs(h - 1)}) {
    for (int n = 1; 2 * std::numbers::pi * n / d <= std::numbers::pi; ++n) {
      best = std::max(best, std::fabs(y(2 * std::numbers::pi * n / d)));
    }
  }
  return best;
}
inline double half_sine_residual(double h) {
  return 2 * h * std::fabs(std::cos(std::numbers::pi * h / 2)) / std::fabs(h * h - 1);
}
