// An estimate written as a result: NAME.psd.csv (each channel's density, with
// its confidence bounds when asked) and its parameters, renamed into place as
// one set with any companion files, and each channel's summary made for the
// summary lines and file. One writer for a file's result, a campaign's and a
// merge's, so that their forms cannot drift apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "analysis.h"
#include "summary.h"

namespace psd {

// What a result holds: every channel's density at the lines 0 .. nperseg / 2
// of segments of nperseg samples at the rate.
struct Estimate {
  std::vector<std::string> columns;  // the result's column names
  std::vector<std::string> units;
  std::vector<std::vector<double>> density;  // a channel's lines, each finite
  double rate = 0;
  std::uint64_t samples = 0;
  std::size_t nperseg = 0;
  std::size_t noverlap = 0;
  std::size_t segments = 0;
  double dof = 0;  // 0: none (the maximum over segments)
  const char* average = "mean";
  // A single record's: its channels' own units and statistics, and the
  // quantity of its PSD (the acceleration's for a combination).
  std::vector<std::string> signal_units;
  std::vector<record::ChannelStats> stats;
  Quantity quantity = Quantity::kAcceleration;
  double from = 0;
};

// A further file of the set (a result's exact sums), written with the others.
struct Companion {
  std::string path;
  std::string text;
};

// Writes out (and params_out, unless empty, and the companions) as one set,
// and fills channels with each channel's summary. Returns "" or the reason
// the set could not be written, made safe to show.
std::string write_estimate(const Estimate& e, const Options& opt, const std::string& out,
                           const std::string& params_out, const std::vector<Companion>& companions,
                           std::vector<ChannelSummary>& channels);

}  // namespace psd
