// One input file through the averaged PSD: its record read (text columns or a
// sound file) in one thread, the segments transformed in another, the result
// file written, and the summary line and diagnostics made for the caller.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "welch.h"

namespace psd {

struct Options {
  std::string out_dir;  // empty: beside each input
  double df = 0;        // > 0: the segment length follows from the rate
  std::size_t nperseg = 4096;
  Window window = Window::kHann;
  double overlap = 0.5;
  Detrend detrend = Detrend::kMean;
  std::vector<std::pair<double, double>> bands;
  unsigned time_column = 1;  // 0: no time column
  unsigned amplitude_column = 2;
  double rate = 0;  // for files without times
  unsigned channel = 1;
  bool mean_removal = false;  // --whole: the answer 1
};

// The longest segment taken: its buffers stay within a few tens of megabytes.
constexpr std::size_t kMaxNperseg = std::size_t{1} << 20;

struct FileOutcome {
  bool ok = false;
  std::string summary;      // one line for standard output, without its end
  std::string diagnostics;  // whole lines for standard error, each ended
};

// True for a name that the sound-file reader should take (by its extension).
bool is_sound_file(const std::string& path);

// The averaged PSD of one file into DIR/NAME.psd.csv; bytes_read grows as the
// input is read (for a progress line).
FileOutcome analyse(const std::string& path, const Options& opt,
                    std::atomic<std::uint64_t>& bytes_read);

// Where the results of path go: the folder (with a trailing slash, or empty)
// and the input's name without its extension.
std::string result_folder(const std::string& path, const Options& opt);
std::string stem(const std::string& path);
// A number for the summary and the diagnostics: %g with `digits` significant
// digits.
std::string number_text(double v, int digits = 6);

// The shortest text that reads back to the same double.
std::string shortest(double v);

}  // namespace psd
