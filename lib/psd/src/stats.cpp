#include "stats.h"

#include <cassert>
#include <cmath>

namespace psd {
namespace {

// The regularized lower incomplete gamma function P(a, x), by its series
// below a + 1 and by the continued fraction of Q above (Legendre's, in
// Lentz's evaluation); in long double, for quantiles good to about 1e-13.
long double gamma_p(long double a, long double x) {
  if (x <= 0) return 0;
  const long double lead = std::exp(a * std::log(x) - x - std::lgamma(a));
  if (x < a + 1) {
    long double term = 1 / a;
    long double sum = term;
    for (int n = 1; n < 100000; ++n) {
      term *= x / (a + n);
      sum += term;
      if (std::fabs(term) < std::fabs(sum) * 1e-20L) break;
    }
    return sum * lead;
  }
  constexpr long double tiny = 1e-300L;
  long double b = x + 1 - a;
  long double c = 1 / tiny;
  long double d = 1 / b;
  long double h = d;
  for (int i = 1; i < 100000; ++i) {
    const long double an = -i * (i - a);
    b += 2;
    d = an * d + b;
    if (std::fabs(d) < tiny) d = tiny;
    c = b + an / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1 / d;
    const long double step = d * c;
    h *= step;
    if (std::fabs(step - 1) < 1e-20L) break;
  }
  return 1 - lead * h;
}

// The window's overlap correlations rho(m step), m = 1 .. K - 1, as far as
// segments overlap.
std::vector<long double> overlap_correlations(const std::vector<double>& w, std::size_t step,
                                              std::size_t segments) {
  const std::size_t n = w.size();
  long double power = 0;
  for (const double v : w) power += static_cast<long double>(v) * static_cast<long double>(v);
  assert(power > 0);
  std::vector<long double> rho;
  for (std::size_t m = 1; m < segments && m * step < n; ++m) {
    long double r = 0;
    for (std::size_t i = 0; i + m * step < n; ++i) {
      r += static_cast<long double>(w[i]) * static_cast<long double>(w[i + m * step]);
    }
    rho.push_back(r / power);
  }
  return rho;
}

// The correlation of two unit exponentials' indicators of lying below ln 2
// (their median) when the exponentials' own correlation is c (two
// periodograms of correlated Gaussian spectra). Their joint density is
// diagonal in the Laguerre polynomials: sum c^k L_k(x) L_k(y) e^(-x-y), so
// the indicators' covariance is sum_{k>=1} c^k a_k^2 with a_k the integral
// of L_k(x) e^(-x) from 0 to ln 2, (ln 2 / k) e^(-ln 2) L1_{k-1}(ln 2), L1
// the generalised Laguerre polynomial of order 1; each indicator's variance
// is 1/4. Requires 0 <= c <= 1.
long double below_median_correlation(long double c) {
  const long double m = std::log(2.0L);
  long double sum = 0;
  long double squares = 0;  // sum of a_k^2, which tends to 1/4
  long double lag = 1;      // L1_{k-1}(m)
  long double before = 0;   // L1_{k-2}(m)
  long double power = 1;    // c^k
  constexpr std::size_t kTerms = 100000;
  for (std::size_t k = 1; k <= kTerms; ++k) {
    power *= c;
    const long double a = m / static_cast<long double>(k) * 0.5L * lag;
    const long double term = power * a * a;
    sum += term;
    squares += a * a;
    if (term < 1e-22L * sum || power == 0) return 4 * sum;
    // (j + 1) L1_{j+1} = (2j + 2 - x) L1_j - (j + 1) L1_{j-1}, j = k - 1.
    const auto j = static_cast<long double>(k - 1);
    const long double next = ((2 * j + 2 - m) * lag - (j + 1) * before) / (j + 1);
    before = lag;
    lag = next;
  }
  // Within a few parts in a million of 1 (segments a sample apart): the rest
  // of the series, whose coefficients add up to 1/4, at the last power.
  return 4 * (sum + power * std::fmax(0.25L - squares, 0.0L));
}

}  // namespace

double equivalent_dof(const std::vector<double>& w, std::size_t step, std::size_t segments) {
  assert(segments >= 1 && step >= 1);
  const auto k = static_cast<long double>(segments);
  const std::vector<long double> rho = overlap_correlations(w, step, segments);
  long double sum = 0;
  for (std::size_t m = 1; m <= rho.size(); ++m) {
    sum += (1 - static_cast<long double>(m) / k) * rho[m - 1] * rho[m - 1];
  }
  return static_cast<double>(2 * k / (1 + 2 * sum));
}

double median_dof(const std::vector<double>& w, std::size_t step, std::size_t segments) {
  assert(segments >= 1);
  // X_(r), the r-th smallest of K unit exponentials, is the sum of the
  // spacings E_i / (K - i), i < r, each an independent unit exponential. An
  // even K takes the mean of X_(r) and X_(r+1) = X_(r) + E_r / (K - r).
  const std::size_t k = segments;
  const std::size_t r = (k + 1) / 2;
  long double mean = 0;
  long double var = 0;
  for (std::size_t i = 0; i < r; ++i) {
    const long double s = 1.0L / static_cast<long double>(k - i);
    mean += s;
    var += s * s;
  }
  if (k % 2 == 0) {
    const long double s = 0.5L / static_cast<long double>(k - r);
    mean += s;
    var += s * s;
  }
  const long double independent = 2 * mean * mean / var;
  const std::vector<long double> rho = overlap_correlations(w, step, segments);
  long double sum = 0;
  for (std::size_t m = 1; m <= rho.size(); ++m) {
    sum += (1 - static_cast<long double>(m) / static_cast<long double>(k)) *
           below_median_correlation(rho[m - 1] * rho[m - 1]);
  }
  return static_cast<double>(independent / (1 + 2 * sum));
}

BoundFactors bound_factors(double nu, double p) {
  assert(nu > 0 && p > 0 && p < 1);
  const double a = (1 - p) / 2;
  return {nu / chi2_quantile(1 - a, nu), nu / chi2_quantile(a, nu)};
}

double chi2_quantile(double p, double nu) {
  assert(p > 0 && p < 1 && nu > 0);
  const long double a = static_cast<long double>(nu) / 2;
  const auto target = static_cast<long double>(p);
  // P(a, x) increases with x: bisection on x, after a bracket is found.
  long double lo = 0;
  long double hi = a + 10 * std::sqrt(a) + 10;
  while (gamma_p(a, hi) < target) hi *= 2;
  for (int i = 0; i < 200 && hi - lo > hi * 1e-18L; ++i) {
    const long double mid = (lo + hi) / 2;
    if (gamma_p(a, mid) < target) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return static_cast<double>(lo + hi);  // 2x, the chi-square scale
}

double median_bias(std::size_t k) {
  // 1 + sum over i = 1 .. (k-1)/2 of 1/(2i + 1) - 1/(2i).
  double b = 1;
  if (k < 3) return b;
  for (std::size_t i = 1; i <= (k - 1) / 2; ++i) {
    const double two_i = 2.0 * static_cast<double>(i);
    b += 1.0 / (two_i + 1.0) - 1.0 / two_i;
  }
  return b;
}

}  // namespace psd
