/*
 * Checks both segment transforms, the KISS one and the FFTW one when the build has it, against a
 * direct transform summed in long double for odd, even, power-of-two and other lengths. The first
 * test checks the powers that add_power accumulates into a running sum; the second checks the
 * complex lines that transform writes, one per line from 0 to n/2.
 */
#include "segment_fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "reference.h"

namespace {

// Both transforms against a direct one in long double, odd and even lengths,
// powers of two and not.
TEST(SegmentFft, PowerAgreesWithADirectTransform) {
  for (const std::size_t n : {1u, 2u, 3u, 7u, 16u, 45u, 64u, 100u, 1024u}) {
    const std::vector<double> x = reference::record(n);
    const long double pi = 3.141592653589793238462643383279502884L;
    std::vector<long double> want(n / 2 + 1);
    for (std::size_t k = 0; k <= n / 2; ++k) {
      long double re = 0, im = 0;
      for (std::size_t i = 0; i < n; ++i) {
        // Taking (k*i) % n keeps the angle inside one turn, so cos and sin are never given large
        // arguments; for n=7, k=3, i=5 the index is 15 % 7 = 1.
        const long double ph = -2.0L * pi * static_cast<long double>((k * i) % n) /
                               static_cast<long double>(n);
        re += static_cast<long double>(x[i]) * std::cos(ph);
        im += static_cast<long double>(x[i]) * std::sin(ph);
      }
      want[k] = 2.0L * (re * re + im * im);  // added twice below
    }
    for (const bool fftw : {false, true}) {
      auto fft = fftw ? psd::make_fftw_fft(n) : psd::make_kiss_fft(n);
      if (!fft) continue;  // a build without FFTW
      SCOPED_TRACE((fftw ? "FFTW n=" : "KISS n=") + std::to_string(n));
      std::vector<double> sum(n / 2 + 1, 0.0);
      // Two calls on the same segment show that add_power adds into sum rather than overwriting
      // it.
      fft->add_power(x.data(), sum.data());
      fft->add_power(x.data(), sum.data());
      // worst skips lines below 1e-12 of the largest, so lines near zero cannot swamp the relative
      // error.
      EXPECT_LT(reference::worst(sum, want), 1e-10);
    }
  }
}

// The lines themselves, as the cross-spectra take them.
TEST(SegmentFft, TransformAgreesWithADirectTransform) {
  for (const std::size_t n : {1u, 2u, 3u, 7u, 16u, 45u, 100u}) {
    const std::vector<double> x = reference::record(n);
    const long double pi = 3.141592653589793238462643383279502884L;
    for (const bool fftw : {false, true}) {
      auto fft = fftw ? psd::make_fftw_fft(n) : psd::make_kiss_fft(n);
      if (!fft) continue;  // a build without FFTW
      SCOPED_TRACE((fftw ? "FFTW n=" : "KISS n=") + std::to_string(n));
      std::vector<std::complex<double>> got(n / 2 + 1);
      fft->transform(x.data(), got.data());
      for (std::size_t k = 0; k <= n / 2; ++k) {
        long double re = 0, im = 0, size = 0;
        for (std::size_t i = 0; i < n; ++i) {
          const long double ph = -2.0L * pi * static_cast<long double>((k * i) % n) /
                                 static_cast<long double>(n);
          re += static_cast<long double>(x[i]) * std::cos(ph);
          im += static_cast<long double>(x[i]) * std::sin(ph);
          size += std::fabs(static_cast<long double>(x[i]));
        }
        // The sum of |x[i]| bounds the size of any line, so the tolerance scales with the largest
        // value a line could reach.
        EXPECT_NEAR(got[k].real(), static_cast<double>(re), 1e-13 * static_cast<double>(size)) << k;
        EXPECT_NEAR(got[k].imag(), static_cast<double>(im), 1e-13 * static_cast<double>(size)) << k;
      }
    }
  }
}

}  // namespace
