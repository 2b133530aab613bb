// One input file through the averaged PSD: its record read (record.h) in one
// thread, the segments of each channel transformed in another, the result
// file and its parameters written, and the summary and diagnostics made for
// the caller.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "integrate.h"
#include "record.h"
#include "result_format.h"
#include "result_paths.h"
#include "segmenting.h"
#include "summary.h"
#include "welch.h"

namespace psd {

struct Options : Segmenting {
  std::string out_dir;  // empty: beside each input
  Average average = Average::kMean;
  double confidence = 0;  // > 0: the bounds of this probability
  std::vector<std::pair<double, double>> bands;
  Quantity as = Quantity::kAcceleration;  // the PSD of this quantity
  double as_from = 0;  // > 0: its lowest frequency; else the first line above 0 Hz
  record::Options record;
  bool mean_removal = false;  // --whole: the answer 1
  bool mergeable = false;     // --mergeable: the exact sums beside each result
};

// The most that the median average keeps of one file's periodograms.
constexpr std::size_t kMaxMedianBytes = std::size_t{256} << 20;

// The result file of path, and its parameters beside it.
inline std::string psd_path(const std::string& path, const Options& opt) {
  return results::result_path(path, opt.out_dir, result_format::kPsdEnding);
}
inline std::string params_path(const std::string& path, const Options& opt) {
  return results::result_path(path, opt.out_dir, result_format::kPsdParamsEnding);
}
// The exact sums beside a result that --merge combines (sums_file.h).
inline std::string sums_path(const std::string& path, const Options& opt) {
  return results::result_path(path, opt.out_dir, result_format::kPsdSumsEnding);
}
inline std::string result_folder(const std::string& path, const Options& opt) {
  return results::result_folder(path, opt.out_dir);
}

// The segment length for --df HZ at a rate: round(rate / HZ), at least 1, and
// kMaxNperseg + 1 for any longer one.
std::size_t segment_for(double rate, double df);

// The segment length for --df HZ of a record whose rate is known from its
// times only: the rate of the first segment's time steps, the segment's
// length first guessed from the first step.
class SegmentLength {
 public:
  explicit SegmentLength(double df) : df_(df) {}
  // The time of row k (seconds from the first row), rows in order; true
  // once the length is settled.
  bool add(std::uint64_t k, double time);
  // 0 until settled.
  std::size_t nperseg() const { return n_; }

 private:
  double df_;
  std::size_t first_guess_ = 0;
  std::size_t n_ = 0;
};

// True when the window of n samples is all zero: no segment can be scaled.
bool window_vanishes(Window w, std::size_t n);

// The averaged PSD of one file into NAME.psd.csv and NAME.psd.params.csv;
// bytes_read grows as the input is read (for a progress line). Never throws:
// running out of memory is a failure of that file.
FileOutcome analyse(const std::string& path, const Options& opt,
                    std::atomic<std::uint64_t>& bytes_read);

// One file's record cut into segments, every channel, for a caller that
// combines the segments of many files (campaign.h) instead of writing a
// result for each.
struct RecordSegments {
  bool hold_peaks = false;  // asked for: each channel keeps its peaks too
  std::vector<std::string> columns;  // as a result names them
  std::vector<std::string> units;
  double rate = 0;
  std::uint64_t samples = 0;
  std::vector<std::unique_ptr<Welch>> welch;  // one a channel
};

// Reads path and cuts each channel into segments as analyse() does, but
// writes nothing: into gets the record's channels and their sums. A record
// shorter than one segment gives none. The outcome's diagnostics are the
// record's notes; never throws.
FileOutcome segment_file(const std::string& path, const Options& opt,
                         std::atomic<std::uint64_t>& bytes_read, RecordSegments& into);

}  // namespace psd
