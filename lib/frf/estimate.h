// The estimates of one response channel from the averaged spectra
// (cross.h), line by line:
//   H1 = Gxy / Gxx        (noise on the response averages out of it)
//   H2 = Gyy / Gyx        with Gyx = conj(Gxy) (noise on the reference does)
//   coherence = |Gxy|^2 / (Gxx Gyy)
// with Gxy the mean of conj(X) Y over the segments, X the reference's
// transform and Y the response's: scipy.signal.csd(x, y)'s convention, so
// that H1 is csd(x, y) / welch(x). The densities' scale cancels in each
// ratio.
//
// The bounds on |H1| at probability P are those of the normal law with the
// normalized random error of a gain-factor estimate (Bendat and Piersol):
//   e = sqrt(1 - coherence) / (sqrt(coherence) sqrt(nu))
//   |H1| (1 - z e) <= |H| <= |H1| (1 + z e),  z the normal quantile of (1 + P) / 2
// with nu the equivalent degrees of freedom of the averaged spectra (2 per
// independent segment; half at 0 Hz and at the Nyquist line); the lower
// bound goes no lower than 0.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

#include "cross.h"

namespace frf {

struct Estimate {
  std::vector<std::complex<double>> h1;
  std::vector<std::complex<double>> h2;
  std::vector<double> coherence;
};

// Response j's estimates at every line.
Estimate estimate(const CrossSpectra& cs, std::size_t j);

// The phase of h in degrees, from -180 to 180.
double phase_deg(std::complex<double> h);

// z for the bounds of probability p (0 < p < 1): the normal quantile of
// (1 + p) / 2.
double normal_z(double p);

// The normalized random error of |H1| for a coherence and degrees of freedom.
double gain_error(double coherence, double dof);

// The bounds on a magnitude for its normalized random error and z.
inline double lower_bound(double magnitude, double error, double z) {
  const double f = 1.0 - z * error;
  return f > 0.0 ? magnitude * f : 0.0;
}
inline double upper_bound(double magnitude, double error, double z) {
  return magnitude * (1.0 + z * error);
}

}  // namespace frf
