// What a run tells about each file and channel: the summary lines on standard
// output, and the rows of the summary file (--summary FILE.csv).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "batch.h"
#include "channel_stats.h"
#include "integrate.h"

namespace psd {

// One channel's estimate, as the summary shows it.
struct ChannelSummary {
  std::string name;  // the column name of the result file
  std::string unit;  // the PSD's quantity's; empty when unknown
  std::string signal_unit;  // the record's own
  std::uint64_t samples = 0;
  double rate = 0;
  const char* window = "";
  std::size_t nperseg = 0;
  double overlap = 0;
  std::size_t noverlap = 0;
  std::size_t segments = 0;
  double dof = 0;  // 0: none (the maximum over segments)
  double df = 0;
  const char* average = "mean";
  Quantity quantity = Quantity::kAcceleration;
  double from = 0;  // Hz: the lowest line of an integrated quantity
  double rms = 0;
  std::vector<double> band_rms;  // one per --band
  record::ChannelStats stats;    // of the samples themselves
};

// One file's outcome, as the batch prints it, with each channel's estimate
// for the summary file.
struct FileOutcome : front::Outcome {
  std::vector<ChannelSummary> channels;
};
// A number for the summary and the diagnostics: %g with `digits` significant
// digits.
std::string number_text(double v, int digits = 6);

// The summary line of one channel: "FILE: [CHANNEL: ]..." (the channel named
// when the file has several), with the extras (", time column ignored", ...)
// appended.
std::string summary_line(const std::string& file, const ChannelSummary& c, bool several,
                         const std::vector<std::pair<double, double>>& bands,
                         const std::string& extras);

// The summary file's header row, and its rows for one file's outcome.
std::string summary_header(const std::vector<std::pair<double, double>>& bands);
std::string summary_rows(const std::string& file, const FileOutcome& fo,
                         const std::vector<std::pair<double, double>>& bands);

}  // namespace psd
