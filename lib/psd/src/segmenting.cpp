/*
 * Declares the segmenting options on a Front and checks them once parsing is done, so declare must
 * run before parsing and finish after. --df, --nperseg and --overlap bind straight to the
 * Segmenting. --window and --detrend are held as text, which finish turns into values or reports
 * through usage.
 */
#include "segmenting.h"

#include "analysis.h"

namespace psd {

void SegmentingOptions::declare(front::Front& f, Segmenting& s) {
  const front::Opt df = f.option("--df", s.df).check(front::positive());
  // excludes(df) forbids giving --nperseg together with --df, whose length is derived from the
  // rate.
  f.option("--nperseg", s.nperseg).check(front::whole_number(1, kMaxNperseg)).excludes(df);
  f.option("--window", window_);
  f.option("--overlap", s.overlap).check(front::fraction());
  f.option("--detrend", detrend_);
}

void SegmentingOptions::finish(const front::Front& f, Segmenting& s) const {
  using front::usage;
  // An empty text means the option was not given, so the default in s stays.
  if (!window_.empty() && !parse_window(window_, s.window)) {
    usage("--window " + window_ + ": must be hann, hamming, blackman, flattop or rect");
  }
  // Checked only without --df, whose segment length is not known here. It uses the window parsed
  // just above, so the order of these checks matters.
  if (!f.given("--df") && window_vanishes(s.window, s.nperseg)) {
    usage("--nperseg " + std::to_string(s.nperseg) + ": the " + window_name(s.window) +
          " window of so few samples is all zero");
  }
  if (!detrend_.empty() && !parse_detrend(detrend_, s.detrend)) {
    usage("--detrend " + detrend_ + ": must be mean, linear or none");
  }
}

const char* SegmentingOptions::help() {
  return "      --df HZ          frequency resolution: segment length = round(rate / HZ)\n"
         "                       samples; the rate is that of the first segment's time\n"
         "                       steps for a text file with times, else --rate or the\n"
         "                       sound file's\n"
         "      --nperseg N      segment length in samples (default 4096, or the whole\n"
         "                       record when shorter)\n"
         "      --window NAME    hann (default), hamming, blackman, flattop, rect\n"
         "      --overlap F      overlap of segments, 0 <= F < 1 (default 0.5); in\n"
         "                       samples the whole number nearest to F * N\n"
         "      --detrend NAME   mean (default), linear, none: removed from each segment\n";
}

}  // namespace psd
