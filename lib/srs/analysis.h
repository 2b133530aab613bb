// One input file through the shock response spectrum: its natural
// frequencies, its record read in blocks while the filters run over the
// block before, the spectrum's columns, the spectrum and its parameters
// written, and the summary lines and diagnostics made for the caller.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "batch.h"
#include "column_roles.h"
#include "record.h"
#include "spectrum.h"

namespace srs {

// The spectra a result may hold (see Extremes).
enum class Kind { kMaximax, kPos, kNeg, kPrimary, kResidual };

// The kind's name as --kind takes it; kind_named finds a kind by its name,
// false when none has it.
const char* kind_name(Kind k);
bool kind_named(const std::string& name, Kind& k);

struct Options {
  record::Options rec;
  std::string out_dir;  // empty: beside each input
  double zeta = 0.05;   // damping ratio
  double fmin = 10;
  double fmax = 0;             // 0: 10 kHz, or a tenth of the rate when lower
  unsigned octave = 12;        // natural frequencies an octave, from fmin
  std::vector<double> freqs;   // these instead, ascending, none twice
  std::vector<Kind> kinds = {Kind::kMaximax};
  bool pv = false;             // also the pseudo-velocity spectrum
  unsigned threads = 1;        // for the frequencies
};

// The spectrum of path, and its parameters beside it.
std::vector<std::string> result_paths(const Options& opt, const std::string& path);

struct ChannelSummary {
  std::string name, unit;
  std::uint64_t samples = 0;
  double rate = 0, peak = 0, peak_time = 0, srs_max = 0, srs_max_hz = 0;
};

// One file's outcome, as the batch prints it, with each channel's figures for
// the summary file.
struct Outcome : front::Outcome {
  std::vector<ChannelSummary> channels;
};

// The steps of analyse, each on its own.

// The natural frequencies for a record of path at `rate`: --freqs or the
// grid. False with error set ("PATH: ...") when the filters cannot take them.
bool natural_frequencies(const Options& opt, const std::string& path, double rate,
                         std::vector<double>& freqs, std::string& error);

// The result's columns: for each channel one per kind, then its
// pseudo-velocity; channels' names as in the headings (srs_max and
// srs_max_hz are set from the maximax spectrum).
struct Columns {
  std::vector<std::string> heads;
  std::vector<std::vector<double>> values;  // [column][frequency]
  // Each channel's columns of the result file and their roles.
  std::vector<std::vector<result_format::ColumnRole>> roles;  // [channel]
};
Columns spectrum_columns(const Options& opt, const Spectrum& spectrum,
                         const std::vector<double>& freqs, std::vector<ChannelSummary>& channels);

// The note on the frequencies whose peaks a rate of less than ten samples a
// period may underestimate: a whole line, or empty when there are none.
std::string low_rate_note(const std::string& path, double rate, const std::vector<double>& freqs);

// The result file's text: a row for each frequency.
std::string spectrum_text(const std::vector<double>& freqs, const Columns& columns);
// The parameters file's text: a row for each channel, its columns' roles
// last.
std::string parameters_text(const Options& opt, const std::string& path,
                            const std::vector<double>& freqs,
                            const std::vector<ChannelSummary>& channels, const Columns& columns);
// The summary lines of a file analysed.
std::string summary_lines(const Options& opt, const std::string& path,
                          const std::vector<ChannelSummary>& channels);

// The whole analysis of one file. Threads that cannot be started leave their
// work to the calling thread; running out of memory throws std::bad_alloc,
// every thread of the file's ended and its results left as they were.
Outcome analyse(const Options& opt, const std::string& path);

}  // namespace srs
