// The resonances of a transfer function: the peaks of |H1| that stand out
// from it, and the quality factor of each from its half-power bandwidth.
//
// A peak is a line whose |H1| is above the line before it and not below
// the line after it (neither end line), at a coherence of at least the
// floor. Its prominence is its ratio to the higher of its two bases, each
// the lowest |H1| between it and the nearest higher line on that side (or
// that end of the spectrum), as scipy.signal.find_peaks measures prominence
// but as a ratio; a resonance's is at least the ratio asked for. Q is the
// peak's frequency over the width between the two frequencies, one on each
// side, where |H1| first falls to the peak's |H1| / sqrt(2), each
// interpolated linearly in |H1| between the lines that straddle it. A
// prominence of at least sqrt(2) (3 dB) keeps both within the spectrum.
#pragma once

#include <cstddef>
#include <vector>

namespace frf {

struct Resonance {
  std::size_t line = 0;
  double frequency = 0;
  double magnitude = 0;  // |H1|
  double q = 0;
  double f_low = 0, f_high = 0;  // the half-power frequencies
};

// The resonances of the magnitudes at lines k * df, in order of frequency,
// skipping the lines whose coherence is below min_coherence; requires
// prominence >= sqrt(2).
std::vector<Resonance> resonances(const std::vector<double>& magnitude,
                                  const std::vector<double>& coherence, double df,
                                  double min_coherence, double prominence);

}  // namespace frf
