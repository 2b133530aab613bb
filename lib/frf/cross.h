// The averaged auto- and cross-spectra of a reference channel and its
// response channels: every channel cut into the same overlapping, windowed
// segments as quarn-psd's (psd::Segments), each segment transformed, and
// Gxx = sum |X|^2, Gyy = sum |Y|^2 and Gxy = sum conj(X) Y summed over the
// segments, fed row by row in blocks of any size, in memory of a few
// segments whatever the record's length.
#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <vector>

#include "segment_fft.h"
#include "welch.h"

namespace frf {

class CrossSpectra {
 public:
  // Segments of n >= 1 samples, noverlap < n of them shared by neighbours;
  // the reference and the responses are channels of rows (indexes into a
  // row), the responses at least one and none of them the reference.
  CrossSpectra(psd::Window window, psd::Detrend detrend, std::size_t n, std::size_t noverlap,
               std::size_t reference, std::vector<std::size_t> responses);
  ~CrossSpectra();
  CrossSpectra(const CrossSpectra&) = delete;
  CrossSpectra& operator=(const CrossSpectra&) = delete;

  // Takes count rows of width values each.
  void feed(const double* rows, std::size_t count, std::size_t width);

  std::size_t nperseg() const { return n_; }
  std::size_t segments() const { return segments_; }
  std::size_t step() const { return ref_.step(); }
  const std::vector<double>& window() const { return ref_.window(); }
  std::size_t lines() const { return n_ / 2 + 1; }
  std::size_t responses() const { return resp_.size(); }

  // The sums over the segments, unscaled: line k of the reference's, and of
  // response j's power and cross-spectrum.
  const std::vector<double>& gxx() const { return gxx_; }
  const std::vector<double>& gyy(std::size_t j) const { return gyy_[j]; }
  const std::vector<std::complex<double>>& gxy(std::size_t j) const { return gxy_[j]; }

  // The scale that makes a sum the one-sided density at the rate fs (as
  // scipy.signal.csd and welch scale theirs), line k.
  double density_scale(double fs, std::size_t k) const;

  // The rows waiting for the first segment to fill (at most count): the
  // reference, then each response, in a row.
  std::vector<double> pending_rows(std::size_t count) const;

 private:
  void segment();

  std::size_t n_;
  psd::Segments ref_;
  std::vector<psd::Segments> resp_;
  std::size_t ref_index_;
  std::vector<std::size_t> resp_index_;
  std::vector<double> work_;
  std::vector<std::complex<double>> x_, y_;
  std::vector<double> gxx_;
  std::vector<std::vector<double>> gyy_;
  std::vector<std::vector<std::complex<double>>> gxy_;
  double window_power_ = 0;
  std::size_t segments_ = 0;
  std::unique_ptr<psd::SegmentFft> fft_;
};

}  // namespace frf
