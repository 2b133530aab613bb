// The transform of one real segment, as the power |X_k|^2 of each line
// k = 0 .. n/2, from a well-kept FFT library: FFTW where the build has it (an
// order of magnitude quicker on segments of thousands of samples), the KISS
// FFT header everywhere (the one at hand where FFTW is not, as on Windows).
#pragma once

#include <complex>
#include <cstddef>
#include <memory>

namespace psd {

class SegmentFft {
 public:
  virtual ~SegmentFft() = default;
  // Adds |X_k|^2 of the n values of x to sum[k], k = 0 .. n/2.
  virtual void add_power(const double* x, double* sum) = 0;
  // Writes X_k of the n values of x to out[k], k = 0 .. n/2.
  virtual void transform(const double* x, std::complex<double>* out) = 0;
};

// The build's choice for segments of n >= 1 samples.
std::unique_ptr<SegmentFft> make_segment_fft(std::size_t n);

std::unique_ptr<SegmentFft> make_kiss_fft(std::size_t n);
// Null when the build has no FFTW.
std::unique_ptr<SegmentFft> make_fftw_fft(std::size_t n);

}  // namespace psd
