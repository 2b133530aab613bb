// The statistics of an averaged PSD: its equivalent degrees of freedom, the
// chi-square quantiles of its confidence bounds, and the bias of a median of
// periodograms.
#pragma once

#include <cstddef>
#include <vector>

namespace psd {

// The equivalent degrees of freedom of a mean of `segments` periodograms of
// the window w, each `step` samples after the one before (Welch's formula):
// 2K / (1 + 2 sum_{m=1}^{K-1} (1 - m/K) rho(m step)^2), rho(j) the window's
// overlap correlation sum w[i] w[i+j] / sum w[i]^2. It holds at the lines
// between 0 Hz and the Nyquist line; at those two it is half of that.
// Requires segments >= 1, step >= 1 and a window that is not all zero.
double equivalent_dof(const std::vector<double>& w, std::size_t step, std::size_t segments);

// The same for the median of the periodograms, divided by its bias. For K
// independent periodograms (exponentially distributed at a line) the median
// is an order statistic whose mean E and variance V are sums over the
// exponential spacings; 2 E^2 / V degrees of freedom match its first two
// moments (about 2K ln^2 2 for large K, against 2K for the mean). Overlap
// correlates neighbouring periodograms, and costs the median degrees of
// freedom as Welch's formula says for the mean, with the correlation of two
// periodograms, rho^2, replaced by that of their being below the median,
// which the median's variance turns on (smaller: about 0.48 rho^2 for
// small rho).
double median_dof(const std::vector<double>& w, std::size_t step, std::size_t segments);

// The factors that take an estimate with nu degrees of freedom to the lower
// and upper bound of its true value with probability p (two-sided):
// nu / chi2(nu, (1 + p) / 2) and nu / chi2(nu, (1 - p) / 2). Requires nu > 0
// and 0 < p < 1.
struct BoundFactors {
  double lower = 0;
  double upper = 0;
};
BoundFactors bound_factors(double nu, double p);

// The quantile of the chi-square distribution with nu degrees of freedom:
// the x with P(X <= x) = p. Requires 0 < p < 1 and nu > 0.
double chi2_quantile(double p, double nu);

// The ratio of the median to the mean of k periodograms of the same line
// (exponentially distributed), by which a median is divided.
double median_bias(std::size_t k);

}  // namespace psd
