// The averaged PSD: Welch's estimate over overlapping, windowed segments,
// fed sample by sample in blocks of any size, in memory of a few segments
// whatever the record's length.
//
// The estimate is the one-sided density of the usual definition: periodic
// windows; segments of n samples starting at 0, n - noverlap apart, only whole
// ones; detrend removed from each segment before the window; |X_k|^2 of each
// segment's transform, summed over the segments and scaled at the end by
// 1 / (fs * sum(w^2) * segments), doubled except at 0 Hz and, for even n, at
// the Nyquist line. The rate comes only at the end (a text record's rate is
// known after its last time). The median average keeps each segment's
// periodogram instead, and takes at each line their median divided by its
// bias (stats.h): its memory grows with the number of segments. The maximum
// (peak hold) keeps each line's largest periodogram.
//
// A segment's mean and trend are taken about a first estimate of its mean, so
// that a large offset costs no digits, and the sum over segments goes by
// blocks, so that many segments cost few.
#pragma once

#include <algorithm>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "segment_fft.h"

namespace psd {

enum class Window : std::uint8_t { kHann, kHamming, kBlackman, kFlattop, kRect };
enum class Detrend : std::uint8_t { kMean, kLinear, kNone };
enum class Average : std::uint8_t { kMean, kMedian, kMax };

// The window's name as the command line takes it, and back; false for an
// unknown name.
bool parse_window(std::string_view name, Window& w);
const char* window_name(Window w);
bool parse_detrend(std::string_view name, Detrend& d);
bool parse_average(std::string_view name, Average& a);
const char* average_name(Average a);

// The n values of the periodic window.
std::vector<double> window_values(Window w, std::size_t n);

// The overlap in samples: the whole number nearest to overlap * n (the lower
// one at a tie), less than n; requires 0 <= overlap < 1.
std::size_t overlap_samples(double overlap, std::size_t n);

// The segments of one channel: samples taken in blocks of any size, each
// whole segment of n samples (n - noverlap after the one before) detrended
// and windowed when it is full. Channels of one record taken in step with
// one another fill their segments together.
class Segments {
 public:
  // n >= 1 samples a segment, noverlap < n of them shared by neighbours.
  Segments(Window window, Detrend detrend, std::size_t n, std::size_t noverlap);

  // Takes up to count samples from every stride-th value of x, stopping when
  // the segment is full; returns how many it took.
  std::size_t take(const double* x, std::size_t count, std::size_t stride);
  bool full() const { return filled_ == n_; }
  // The full segment, detrended and windowed, into out (n values).
  void prepare(double* out) const;
  // Drops the segment's first step samples: the overlap stays for the next.
  void advance();

  std::size_t nperseg() const { return n_; }
  std::size_t step() const { return step_; }
  const std::vector<double>& window() const { return window_; }
  // The samples waiting for the segment to fill (at most count of them).
  std::vector<double> pending(std::size_t count) const {
    return {buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(std::min(count, filled_))};
  }

 private:
  std::size_t n_;
  std::size_t step_;
  Detrend detrend_;
  std::vector<double> window_;
  std::vector<double> buf_;  // the segment being filled
  std::size_t filled_ = 0;
};

class Welch {
 public:
  // n >= 1 samples a segment, noverlap < n of them shared by neighbours.
  Welch(Window window, Detrend detrend, std::size_t n, std::size_t noverlap,
        Average average = Average::kMean);
  ~Welch();
  Welch(const Welch&) = delete;
  Welch& operator=(const Welch&) = delete;

  // Takes the next count samples of the record.
  void feed(const double* x, std::size_t count) { feed(x, count, 1); }
  // The same from every stride-th value of x (one channel of interleaved rows).
  void feed(const double* x, std::size_t count, std::size_t stride);

  std::size_t nperseg() const { return n_; }
  std::size_t segments() const { return segments_; }
  std::size_t step() const { return seg_.step(); }
  double window_power() const { return window_power_; }
  const std::vector<double>& window() const { return seg_.window(); }
  // Values kept for the median so far (segments times lines).
  std::size_t kept() const { return kept_.size(); }
  // Frequency lines of the one-sided estimate: n / 2 + 1.
  std::size_t lines() const { return n_ / 2 + 1; }

  // The density at each line for the sample rate fs (lines() values); all
  // zero when no whole segment was seen.
  std::vector<double> density(double fs) const;

  // The sum of |X_k|^2 over the segments so far, before any scaling (lines()
  // values): what a caller combining the segments of several records adds.
  // (for the mean; the same sums as density() scales).
  std::vector<double> power_sum() const;
  // Keeps, beside the sum, the largest |X_k|^2 of any one segment at each
  // line (the envelope of the periodograms, unscaled); call before feeding.
  void hold_peaks() { peaks_.assign(lines(), 0.0); }
  const std::vector<double>& peaks() const { return peaks_; }

  // The samples waiting for the first segment to fill (at most count of
  // them): before any segment, the whole record so far.
  std::vector<double> pending(std::size_t count) const { return seg_.pending(count); }

 private:
  void segment();
  void add_held(const double* w);
  // Adds the block's sums to the total after every kBlockSegments segments.
  void flush_block(std::size_t lines);

  std::size_t n_;
  Segments seg_;
  double window_power_ = 0;  // sum of the squared window values
  std::vector<double> work_;  // the detrended, windowed segment
  static constexpr std::size_t kBlockSegments = 64;
  std::vector<double> power_;  // |X_k|^2 of the last segment (the maximum's)
  std::vector<double> sum_;    // |X_k|^2 summed over this block of segments, or their largest
  std::vector<double> total_;  // the sums of the blocks before
  Average average_;
  std::vector<double> kept_;  // the median's |X_k|^2, segment after segment
  std::vector<double> peaks_;  // hold_peaks(): the largest |X_k|^2 of a segment
  std::vector<double> one_;    // hold_peaks(): the segment's own |X_k|^2
  std::size_t segments_ = 0;
  std::unique_ptr<SegmentFft> fft_;
};

}  // namespace psd
