#include <fftw3.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <mutex>

#include "segment_fft.h"

namespace psd {
namespace {

// FFTW's planner is not to be called from two threads at once; executing a
// plan is. FFTW_ESTIMATE: the same plan, hence the same bits, on every run.
std::mutex planner;

// The memory asked for before FFTW allocates for a segment of n samples:
// its input, output and twiddle tables take a few times n values.
constexpr std::size_t kRoomPerSample = 16;
constexpr std::size_t kRoomMore = std::size_t{4} << 20;

class FftwSegment final : public SegmentFft {
 public:
  explicit FftwSegment(std::size_t n) : n_(n) {
    const std::lock_guard lock(planner);
    // FFTW aborts when its own allocations fail: room for the arrays and the
    // plan's tables is asked for first, so that a lack of memory is an
    // exception the caller reports (a margin, not a promise).
    void* room = std::malloc(kRoomPerSample * n * sizeof(double) + kRoomMore);
    if (room == nullptr) throw std::bad_alloc();
    std::free(room);
    in_ = fftw_alloc_real(n);
    out_ = fftw_alloc_complex(n / 2 + 1);
    plan_ = fftw_plan_dft_r2c_1d(static_cast<int>(n), in_, out_, FFTW_ESTIMATE);
  }
  ~FftwSegment() override {
    {
      const std::lock_guard lock(planner);
      fftw_destroy_plan(plan_);
    }
    fftw_free(in_);
    fftw_free(out_);
  }
  FftwSegment(const FftwSegment&) = delete;
  FftwSegment& operator=(const FftwSegment&) = delete;

  void add_power(const double* x, double* sum) override {
    std::memcpy(in_, x, n_ * sizeof(double));
    fftw_execute(plan_);
    for (std::size_t k = 0; k <= n_ / 2; ++k) {
      sum[k] += out_[k][0] * out_[k][0] + out_[k][1] * out_[k][1];
    }
  }

  void transform(const double* x, std::complex<double>* out) override {
    std::memcpy(in_, x, n_ * sizeof(double));
    fftw_execute(plan_);
    for (std::size_t k = 0; k <= n_ / 2; ++k) out[k] = {out_[k][0], out_[k][1]};
  }

 private:
  std::size_t n_;
  double* in_;
  fftw_complex* out_;
  fftw_plan plan_;
};

}  // namespace

std::unique_ptr<SegmentFft> make_fftw_fft(std::size_t n) {
  return std::make_unique<FftwSegment>(n);
}
std::unique_ptr<SegmentFft> make_segment_fft(std::size_t n) { return make_fftw_fft(n); }

}  // namespace psd
