// One input file through the transfer-function estimate: its record read
// (record.h) in blocks, every response channel's spectra with the
// reference's averaged (cross.h), the estimates (estimate.h) and the
// resonances (resonance.h) worked out, NAME.frf.csv and NAME.frf.params.csv
// written as one set, and the summary and diagnostics made for the caller.
//
// The reference is a column named as -c names columns (a number, or a name of
// the header row), by default the first channel; the responses are the
// channels of -c, or by default every channel but the reference. With -c,
// the reference is read beside the channels it names.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "record.h"
#include "result_format.h"
#include "result_paths.h"
#include "report.h"
#include "segmenting.h"

namespace frf {

struct Options : psd::Segmenting {
  std::string out_dir;  // empty: beside each input
  std::string reference;  // the reference column, as -c names one; empty: the first channel
  double confidence = 0;       // > 0: the bounds on |H1| of this probability
  double min_coherence = 0.8;  // lines below it are no resonances
  double prominence_db = 6;    // a resonance's |H1| over its base, in dB
  record::Options record;
};

inline std::string frf_path(const std::string& path, const Options& opt) {
  return results::result_path(path, opt.out_dir, result_format::kFrfEnding);
}
inline std::string params_path(const std::string& path, const Options& opt) {
  return results::result_path(path, opt.out_dir, result_format::kFrfParamsEnding);
}

// The transfer functions of one file into NAME.frf.csv and
// NAME.frf.params.csv; bytes_read grows as the input is read (for a progress
// line). Never throws: running out of memory is a failure of that file.
FileOutcome analyse(const std::string& path, const Options& opt,
                    std::atomic<std::uint64_t>& bytes_read);

// The same from two records of one length and rate: the reference a channel
// of the first (Options::reference, in its default layout), the responses
// the channels of the second, whose name the results take.
FileOutcome analyse_pair(const std::string& reference_path, const std::string& path,
                         const Options& opt, std::atomic<std::uint64_t>& bytes_read);

}  // namespace frf
