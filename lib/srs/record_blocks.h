// The record of one input file for the filters: every channel in blocks, and
// the sample rate before the first block (the filters need it from the
// start; the core's record source knows a timed record's rate only at its
// end). The only file of quarn-srs that knows how records are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "record.h"

namespace srs {

class RecordBlocks {
 public:
  // The rows read ahead for a timed record's rate: its first time steps.
  static constexpr std::size_t kRateRows = 65536;

  // Opens the file and settles its channels and rate; false with error().
  bool open(const std::string& path, const record::Options& opt);

  const std::vector<std::string>& names() const { return src_.names(); }
  const std::vector<std::string>& units() const { return src_.units(); }
  std::size_t channels() const { return src_.channels(); }
  double rate() const { return rate_; }

  // Reads up to max samples of every channel into out[c] (resized), and each
  // sample's time in seconds from the first into times. Returns the count; 0
  // at the end or on an error (error() not empty).
  std::size_t read(std::vector<std::vector<double>>& out, std::vector<double>& times,
                   std::size_t max);

  // "PATH:LINE: ..." or "PATH: ...".
  const std::string& error() const { return error_; }
  // After the end: whole lines for standard error, each ended.
  std::string notes() const;
  std::uint64_t samples() const { return samples_; }
  // Why fewer than two samples cannot be analysed (record::Source::too_short).
  std::string too_short() const { return src_.too_short(); }

 private:
  record::Source src_;
  std::string path_;
  double rate_ = 0;
  std::string error_;
  std::vector<double> rows_, times_;
  std::size_t held_ = 0, held_at_ = 0;
  std::uint64_t samples_ = 0;
};

}  // namespace srs
