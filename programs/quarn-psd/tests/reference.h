// The averaged PSD worked out directly, in long double: the window from its
// cosine sum, the detrend by least squares, a direct transform of each
// segment, the one-sided density averaged. Nothing here comes from the code
// under test.
#pragma once

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace reference {

inline std::vector<long double> window(const std::string& name, std::size_t n) {
  std::vector<long double> a;
  if (name == "hann") a = {0.5L, 0.5L};
  if (name == "hamming") a = {0.54L, 0.46L};
  if (name == "blackman") a = {0.42L, 0.5L, 0.08L};
  if (name == "flattop") a = {0.21557895L, 0.41663158L, 0.277263158L, 0.083578947L, 0.006947368L};
  if (name == "rect") a = {1.0L};
  const long double pi = 3.141592653589793238462643383279502884L;
  std::vector<long double> w(n, 0.0L);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = 0; k < a.size(); ++k) {
      const long double sign = k % 2 == 0 ? 1.0L : -1.0L;
      w[i] += sign * a[k] * std::cos(2.0L * pi * static_cast<long double>(k * i) /
                                     static_cast<long double>(n));
    }
  }
  return w;
}

// The one-sided density of x at rate fs: segments of n, noverlap shared.
inline std::vector<long double> welch(const std::vector<double>& x, long double fs,
                                      const std::string& win, std::size_t n, std::size_t noverlap,
                                      const std::string& detrend) {
  const std::vector<long double> w = window(win, n);
  long double wsum = 0;
  for (const long double v : w) wsum += v * v;
  const long double pi = 3.141592653589793238462643383279502884L;
  std::vector<long double> p(n / 2 + 1, 0.0L);
  std::size_t count = 0;
  for (std::size_t start = 0; start + n <= x.size(); start += n - noverlap, ++count) {
    std::vector<long double> s(x.begin() + static_cast<std::ptrdiff_t>(start),
                               x.begin() + static_cast<std::ptrdiff_t>(start + n));
    if (detrend != "none") {
      // Least squares a + b t over centred t = i - (n-1)/2 (b = 0 for the
      // mean), about the segment's mean so that an offset costs no digits.
      const long double N = static_cast<long double>(n);
      const long double centre = (N - 1) / 2;
      long double sx = 0;
      for (std::size_t i = 0; i < n; ++i) sx += s[i];
      const long double mean = sx / N;
      long double tt = 0, tx = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const long double t = static_cast<long double>(i) - centre;
        tt += t * t;
        tx += t * (s[i] - mean);
      }
      const long double b = detrend == "linear" && tt > 0 ? tx / tt : 0;
      for (std::size_t i = 0; i < n; ++i) {
        s[i] = (s[i] - mean) - b * (static_cast<long double>(i) - centre);
      }
    }
    for (std::size_t k = 0; k <= n / 2; ++k) {
      long double re = 0, im = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const long double ph = -2.0L * pi * static_cast<long double>((k * i) % n) /
                               static_cast<long double>(n);
        re += s[i] * w[i] * std::cos(ph);
        im += s[i] * w[i] * std::sin(ph);
      }
      const bool single = k == 0 || (n % 2 == 0 && k == n / 2);
      p[k] += (re * re + im * im) / (fs * wsum) * (single ? 1.0L : 2.0L);
    }
  }
  for (long double& v : p) v /= static_cast<long double>(count);
  return p;
}

// The largest relative difference over the lines above 1e-12 of the largest.
template <class A, class B>
double worst(const A& got, const B& want) {
  long double top = 0;
  for (const auto v : want) top = std::fmax(top, std::fabs(static_cast<long double>(v)));
  long double w = 0;
  for (std::size_t k = 0; k < want.size() && k < got.size(); ++k) {
    const long double ref = static_cast<long double>(want[k]);
    if (std::fabs(ref) <= 1e-12L * top) continue;
    w = std::fmax(w, std::fabs(static_cast<long double>(got[k]) - ref) / std::fabs(ref));
  }
  return got.size() == want.size() ? static_cast<double>(w) : 1e300;
}

// A record with a trend, a tone and broadband content, the same every time.
inline std::vector<double> record(std::size_t n) {
  std::vector<double> x(n);
  unsigned long long s = 12345;
  for (std::size_t i = 0; i < n; ++i) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    const double noise = static_cast<double>(s >> 11) * 0x1p-53 - 0.5;
    x[i] = 0.3 + 0.01 * static_cast<double>(i) + std::sin(0.7 * static_cast<double>(i)) + noise;
  }
  return x;
}

}  // namespace reference
