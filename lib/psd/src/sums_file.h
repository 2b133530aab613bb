// The exact sums beside a result that may be merged (NAME.psd.sums.csv), and
// a result read back through its parameters and sums for a merge. The file:
//
//   detrend,mean
//   files,3
//   dof_terms,0x1.0c4p+5
//   line,Accel X (g),Accel Y (g)
//   0,0x1.9e7p+3 0x1p-51,0x1.2p+1
//   ...
//
// files: how many records went in; dof_terms: the exact sum over them of
// K^2 / nu (K a record's segments, nu its degrees of freedom); then at each
// line, each channel's sum of |X_k|^2 over every segment (the largest one
// for --average max), unscaled, as the parts of an exact sum (exact_sum.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis.h"
#include "exact_sum.h"
#include "psd_result.h"

namespace psd {

struct Sums {
  std::string detrend;  // as the command line names it
  std::uint64_t files = 0;
  ExactSum dof_terms;
  std::vector<std::string> columns;
  std::vector<std::vector<ExactSum>> lines;  // a channel's lines
};

// One record's term of dof_terms: K^2 / nu; 0 without a segment.
double dof_term(std::size_t segments, double dof);

const char* detrend_name(Detrend d);

std::string sums_text(const Sums& s);

// The sums of one file's result (--mergeable): its channels' sums, or their
// peaks when they were held.
Companion file_sums(const std::string& path, const Options& opt,
                    const std::vector<std::unique_ptr<Welch>>& welch, double dof,
                    const std::vector<std::string>& columns);

// A result read back for a merge: its parameters (one value for all
// channels) and its sums.
struct Part {
  std::vector<std::string> columns;
  std::vector<std::string> units;
  double rate = 0;
  std::uint64_t samples = 0;
  std::string window;
  std::size_t nperseg = 0;
  double overlap = 0;
  std::size_t noverlap = 0;
  std::size_t segments = 0;
  std::string average;
  Sums sums;
};

// Reads RESULT.psd.csv's parameters and sums; "" or the reason (naming the
// file and line).
std::string read_part(const std::string& result, Part& part);

}  // namespace psd
