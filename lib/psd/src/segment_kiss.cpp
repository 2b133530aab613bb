#include <complex>
#include <kissfft/kissfft.hh>
#include <vector>

#include "segment_fft.h"

namespace psd {
namespace {

// An even length goes through the half-length complex transform of the
// packed segment; an odd one through the full-length complex transform.
class KissSegment final : public SegmentFft {
 public:
  explicit KissSegment(std::size_t n)
      : n_(n), fft_(n % 2 == 0 ? n / 2 : n, false), out_(n % 2 == 0 ? n / 2 : n) {
    if (n % 2 != 0) in_.resize(n);
  }

  void add_power(const double* x, double* sum) override {
    if (n_ % 2 == 0) {
      fft_.transform_real(x, out_.data());
      const std::size_t half = n_ / 2;
      // The first entry packs the 0 Hz line (real part) and the Nyquist line
      // (imaginary part).
      const double dc = out_[0].real();
      const double nyq = out_[0].imag();
      sum[0] += dc * dc;
      sum[half] += nyq * nyq;
      for (std::size_t k = 1; k < half; ++k) sum[k] += std::norm(out_[k]);
    } else {
      for (std::size_t i = 0; i < n_; ++i) in_[i] = std::complex<double>(x[i], 0.0);
      fft_.transform(in_.data(), out_.data());
      for (std::size_t k = 0; k <= n_ / 2; ++k) sum[k] += std::norm(out_[k]);
    }
  }

  void transform(const double* x, std::complex<double>* out) override {
    if (n_ % 2 == 0) {
      fft_.transform_real(x, out_.data());
      const std::size_t half = n_ / 2;
      out[0] = out_[0].real();
      out[half] = out_[0].imag();
      for (std::size_t k = 1; k < half; ++k) out[k] = out_[k];
    } else {
      for (std::size_t i = 0; i < n_; ++i) in_[i] = std::complex<double>(x[i], 0.0);
      fft_.transform(in_.data(), out_.data());
      for (std::size_t k = 0; k <= n_ / 2; ++k) out[k] = out_[k];
    }
  }

 private:
  std::size_t n_;
  kissfft<double> fft_;
  std::vector<std::complex<double>> in_;
  std::vector<std::complex<double>> out_;
};

}  // namespace

std::unique_ptr<SegmentFft> make_kiss_fft(std::size_t n) {
  return std::make_unique<KissSegment>(n);
}

}  // namespace psd
