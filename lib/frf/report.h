// What a run tells about each file and response channel: the summary lines
// on standard output, and the rows of the summary file (--summary FILE.csv),
// a row for each resonance.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch.h"
#include "resonance.h"

namespace frf {

// A resonance as the summary shows it.
struct Peak {
  Resonance r;
  double phase_deg = 0;
  double coherence = 0;
};

// One response channel's estimate, as the summary shows it.
struct ChannelSummary {
  std::string name;
  std::string unit;  // of H1: the response's over the reference's; empty when unknown
  std::string reference;
  std::uint64_t samples = 0;
  double rate = 0;
  const char* window = "";
  std::size_t nperseg = 0;
  double overlap = 0;
  std::size_t noverlap = 0;
  std::size_t segments = 0;
  double dof = 0;
  double df = 0;
  double min_coherence = 0;
  std::size_t lines = 0;
  std::size_t incoherent = 0;  // lines below min_coherence
  std::vector<Peak> peaks;
};

struct FileOutcome : front::Outcome {
  std::vector<ChannelSummary> channels;
};

// The summary line of one response channel, "FILE: CHANNEL: ...".
std::string summary_line(const std::string& file, const ChannelSummary& c, double prominence_db);

// The summary file's header row, and its rows for one file's outcome.
std::string summary_header();
std::string summary_rows(const std::string& file, const FileOutcome& fo);

}  // namespace frf
