// The statistics of a channel's samples, gathered in one streaming pass as
// the record is read: what a test engineer looks at before trusting a
// spectrum of it (its level, its peaks, how far from a normal distribution
// it is, and whether it was clipped).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace record {

// The moments are updated one sample at a time by the pairwise-stable
// recurrences for the central moments (Welford's for the mean and the sum of
// squared deviations, Pébay's for the third and fourth). The central moments
// are taken of the samples less the first one (an exact difference for
// samples near it), so a large offset costs no digits of the deviations: a
// running mean of the samples themselves holds them only to the offset's
// precision. The mean itself is the samples' own running mean, which keeps
// its digits when it is near zero.
class ChannelStats {
 public:
  void add(double x);
  // The same for count samples, every stride-th value of x (one channel of
  // interleaved rows): each block's moments taken about its own mean in two
  // passes, then joined to the running ones by the pairwise formulas (Chan,
  // Golub and LeVeque; Pébay), with no division per sample.
  void add(const double* x, std::size_t count, std::size_t stride);

  std::uint64_t count() const { return n_; }
  double min() const { return min_; }
  double max() const { return max_; }
  // The largest magnitude, max(|min|, |max|).
  double peak() const;
  double mean() const { return mean_; }
  // The root mean square of the samples themselves (offset included).
  double rms() const;
  // The standard deviation of the population (divided by n).
  double std_dev() const;
  // peak / rms; not finite for a record of zeros.
  double crest_factor() const;
  // The population's skewness m3 / m2^1.5, and kurtosis m4 / m2^2 (a normal
  // distribution has 3, not 0); not finite for a constant record.
  double skewness() const;
  double kurtosis() const;
  // The longest run of consecutive samples at the record's maximum or at its
  // minimum (equal values, not merely close), of those extremes that are at
  // least half the peak: a rest at 0 between pulses of one sign is no clip.
  std::uint64_t longest_run_at_extreme() const;
  // Clipped: the record rests on its extreme value for kClipRun samples in a
  // row or more (a constant record does not count).
  bool clipped() const;
  // The extreme of that longest run.
  double clip_value() const;
  static constexpr std::uint64_t kClipRun = 3;

 private:
  void note_extremes(double x);

  std::uint64_t n_ = 0;
  double mean_ = 0;
  double shift_ = 0;          // the first sample, taken off every sample
  double shifted_mean_ = 0;   // the mean of the samples less it
  double m2_ = 0, m3_ = 0, m4_ = 0;  // sums of the deviations' powers
  double min_ = 0, max_ = 0;
  // Runs at the running extremes: a new extreme starts a new run.
  std::uint64_t run_max_ = 0, best_max_ = 0;
  std::uint64_t run_min_ = 0, best_min_ = 0;
};

// One line of the figures, for a summary: "peak 3.2 g, crest factor 3.1,
// skewness 0.01, kurtosis 3.02" and, when clipped, the run.
std::string stats_text(const ChannelStats& s, const std::string& unit);

}  // namespace record
