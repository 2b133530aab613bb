// The pulse of a shock record and the offset removed before its spectrum:
// the span that the primary spectrum covers (the residual is what follows
// it), found from the record's largest excursion or given in seconds, and
// the zero line the record is measured from.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace srs {

// What is taken off every sample before the filters: nothing, the mean of
// the samples before the pulse, or the mean of the whole record.
enum class Offset { kNone, kPre, kMean };

// The share of the peak (about the offset) that a sample's magnitude must
// reach to belong to the pulse, unless told otherwise.
constexpr double kPulseShare = 0.10;
// The mean before a pulse found is a baseline only when the samples before
// it are at least this share of the pulse's: a record with no quiet stretch
// before its pulse (a pulse from its first sample, or a vibration from end
// to end) has none, and no offset is taken off.
constexpr double kBaselineShare = 0.25;
// The samples next to a pulse found, for this share of its length either
// side, are its edges, below the pulse share but not yet quiet: the means
// before and after leave them out.
constexpr double kEdgeShare = 0.2;
// A record whose mean after the pulse differs from its mean before by more
// than this share of the peak has a zero shift worth a note.
constexpr double kZeroShiftShare = 0.05;

// The samples from first to last, both included, are the pulse.
struct PulseSpan {
  std::uint64_t first = 0, last = 0;
};

// The samples the starting level is the median of.
constexpr std::uint64_t kStartCount = 1025;

// A sum with Neumaier's compensation, a sample at a time: a large offset
// costs no digits.
struct CompensatedSum {
  double sum = 0, comp = 0;
  void add(double v) {
    const double t = sum + v;
    comp += std::abs(sum) >= std::abs(v) ? (sum - t) + v : (v - t) + sum;
    sum = t;
  }
  double mean(std::uint64_t count) const { return (sum + comp) / static_cast<double>(count); }
};

// The samples whose means are left to the caller of find_pulse: the mean
// before is of [0, before_end) (none when 0), the mean after of
// [after_from, size) (none when after_from is the size).
struct MeanRanges {
  bool left = false;
  std::uint64_t before_end = 0, after_from = 0;
};

// A channel's samples, looked at in order from any sample on, as often as
// the pulse needs.
class Samples {
 public:
  virtual ~Samples() = default;
  virtual std::uint64_t size() const = 0;
  // Calls f(i, x_i) for the samples i in [from, to), in order.
  virtual void each(std::uint64_t from, std::uint64_t to,
                    const std::function<void(std::uint64_t, double)>& f) const = 0;
  // The largest |x_i - offset|; by default a look at every sample.
  virtual double peak_about(double offset) const;
  // The median of the first kStartCount samples: the level the record starts
  // from, which one wild sample does not move.
  virtual double starting_level() const;
  // The pulse about offset at share, as find_span finds it, when known
  // without a look at the samples; false by default.
  virtual bool known_span(double offset, double share, PulseSpan& s) const;
};

// A channel's samples held in memory, in blocks as they were read.
struct HeldChannel : Samples {
  std::vector<std::vector<double>> blocks;
  std::uint64_t size() const override;
  void each(std::uint64_t from, std::uint64_t to,
            const std::function<void(std::uint64_t, double)>& f) const override;
};

struct PulseFinding {
  PulseSpan span;
  double offset = 0;       // taken off every sample
  bool baseline = false;   // the offset is the mean before the pulse
  double peak = 0;         // the largest |x - offset|
  bool has_before = false, has_after = false;  // samples either side of the pulse
  // The samples before are a baseline: given so, or a stretch of at least
  // kBaselineShare of the pulse.
  bool quiet_before = false;
  double mean_before = 0;  // of the samples before the pulse and its edge (0 when none)
  double mean_after = 0;   // of the samples after it and its edge (0 when none)
  // The mean after less the mean before, when there are samples after and a
  // baseline before.
  double shift() const { return quiet_before && has_after ? mean_after - mean_before : 0; }
};

// The pulse found about an offset: from the first to the last sample whose
// |x - offset| reaches share times the largest. A record of equal samples
// is a pulse from end to end. Requires x not empty, 0 < share <= 1.
PulseSpan find_span(const Samples& x, double offset, double share);

// The offset and pulse of x: the span given (clipped to the record), or
// found by find_span at `share`. For Offset::kPre without a span given, the
// span is first found about the median of the record's first samples, then
// again about the mean before it (when that is a baseline, see
// kBaselineShare; otherwise about 0, nothing taken off), until it stays put
// (a few rounds at most); before a span given, any samples are a baseline.
// The means are summed with compensation, so a large offset costs no digits.
// With later, the means before and after the pulse that would take one more
// read of x are left out (0) and *later says which samples they are of
// (left false when they are in p).
// Requires x not empty; a given span's first sample within the record.
PulseFinding find_pulse(const Samples& x, Offset mode, double share, const PulseSpan* given,
                        MeanRanges* later = nullptr);

}  // namespace srs
