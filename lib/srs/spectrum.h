// The shock response spectra of the channels of one record: every natural
// frequency's filter runs over blocks of samples as they are read (memory
// does not grow with the record), the frequencies shared among threads.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pulse.h"
#include "sdof_filter.h"

namespace srs {

struct SpectrumSetup {
  std::vector<double> freqs;  // natural frequencies, Hz, each below rate / 2
  double zeta = 0.05;         // damping ratio
  double rate = 0;            // sample rate, Hz
  bool pseudo_velocity = false;
  unsigned channels = 1;
  unsigned threads = 1;
  // Each channel's pulse, in samples from the first fed; none: the whole
  // record is the pulse.
  std::vector<PulseSpan> pulses;
};

// The extremes of one filter's output: before the pulse, while it lasts
// (primary), and after it, the rest of the record and then zero input
// (residual). Each part's extremes start from 0, the system at rest.
struct Extremes {
  double before_hi = 0, before_lo = 0;
  double primary_hi = 0, primary_lo = 0;
  double residual_hi = 0, residual_lo = 0;
  double pos() const { return std::max({before_hi, primary_hi, residual_hi}); }
  double neg() const { return -std::min({before_lo, primary_lo, residual_lo}); }
  double maximax() const { return pos() > neg() ? pos() : neg(); }
  double primary() const { return primary_hi > -primary_lo ? primary_hi : -primary_lo; }
  double residual() const { return residual_hi > -residual_lo ? residual_hi : -residual_lo; }
};

// Samples run on past the record's end with zero input for natural
// frequency fn (Hz): one whole damped period and two samples. After the
// input ends (the ramp-invariant filter takes it to zero over the first of
// them), the response is a free decaying sinusoid of the damped period;
// its extremes come half a period apart and each is smaller than the one
// before, so the largest positive and the largest negative of the residual
// both fall within the first period.
// A double: for a low frequency at a high rate it may be more than any
// integer type holds.
double tail_samples(double fn, double zeta, double rate);

class Spectrum {
 public:
  explicit Spectrum(const SpectrumSetup& setup);

  // Takes the next n samples of every channel: x[c] points to channel c's.
  // The extremes of each part of a channel (before, during and after its
  // pulse) are kept apart as its filters pass the pulse's ends.
  void feed(const std::vector<const double*>& x, std::size_t n);
  // Runs the tails; call once, after the last feed.
  void finish();

  // Channel c's extremes of the absolute acceleration at each frequency.
  std::vector<Extremes> acceleration(unsigned c) const;
  // Channel c's pseudo-velocity at each frequency: 2 pi fn times the largest
  // relative displacement, record and tail (with pseudo_velocity only).
  std::vector<double> pseudo_velocity(unsigned c) const;

 private:
  // A group's extremes of the parts its filters have passed: [part][lane],
  // the parts before and during the pulse.
  struct Parts {
    double hi[2][kLanes] = {}, lo[2][kLanes] = {};
    int closed = 0;  // how many of them
  };
  struct Job {
    FilterGroup* group;
    Parts* parts;
    unsigned channel;
    std::size_t first;  // the group's first frequency
    bool displacement;  // of the pseudo-velocity's filters
  };
  template <class F>
  void parallel(F&& f);
  // Runs job j over n samples of x, the first of them sample fed_.
  void run(const Job& j, const double* x, std::size_t n) const;

  SpectrumSetup setup_;
  std::size_t ngroups_;
  // [channel][group], acceleration then (with pseudo-velocity) displacement.
  std::vector<FilterGroup> accel_, disp_;
  std::vector<Parts> accel_parts_, disp_parts_;
  std::uint64_t fed_ = 0;  // samples of each channel so far
  std::vector<Job> jobs_;
  std::vector<Extremes> accel_out_;  // [channel * freqs + k]
  std::vector<Extremes> disp_out_;
  const std::vector<const double*>* x_ = nullptr;
  std::size_t n_ = 0;
};

}  // namespace srs
