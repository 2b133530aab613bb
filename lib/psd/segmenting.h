// How a record is cut into segments and each segment prepared for Welch's
// estimate, shared by the PSD and the transfer functions: the settings, and
// the options that set them (--df, --nperseg, --window, --overlap,
// --detrend) with their lines of help.
#pragma once

#include <cstddef>
#include <string>

#include "front.h"
#include "welch.h"

namespace psd {

// The longest segment taken: its buffers stay within a few tens of megabytes.
constexpr std::size_t kMaxNperseg = std::size_t{1} << 20;

struct Segmenting {
  double df = 0;  // > 0: the segment length follows from the rate
  std::size_t nperseg = 4096;
  Window window = Window::kHann;
  double overlap = 0.5;
  Detrend detrend = Detrend::kMean;
};

// The options as given on the command line, until finish() gives them their
// meaning.
class SegmentingOptions {
 public:
  void declare(front::Front& f, Segmenting& s);
  // Throws front::UsageError for a name it does not know, or a window of
  // --nperseg samples that is all zero.
  void finish(const front::Front& f, Segmenting& s) const;
  // Their lines of the --help text.
  static const char* help();

 private:
  std::string window_, detrend_;
};

}  // namespace psd
