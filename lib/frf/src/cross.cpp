/*
 * Accumulates the auto- and cross-spectrum sums segment by segment. feed gives each block to the
 * reference's Segments first and then to each response's in the same count, so all channels fill
 * and advance together. When the reference's segment is full, segment transforms the reference
 * once into x_, then each response in turn into y_ through the shared work_ buffer, adding to
 * gxx_, gyy_ and gxy_. density_scale divides by the window's power and by segments_, so its value
 * depends on how many segments have been summed.
 */
#include "cross.h"

#include <cassert>

namespace frf {

CrossSpectra::CrossSpectra(psd::Window window, psd::Detrend detrend, std::size_t n,
                           std::size_t noverlap, std::size_t reference,
                           std::vector<std::size_t> responses)
    : n_(n),
      ref_(window, detrend, n, noverlap),
      ref_index_(reference),
      resp_index_(std::move(responses)),
      work_(n),
      x_(n / 2 + 1),
      y_(n / 2 + 1),
      gxx_(n / 2 + 1, 0.0),
      gyy_(resp_index_.size(), std::vector<double>(n / 2 + 1, 0.0)),
      gxy_(resp_index_.size(), std::vector<std::complex<double>>(n / 2 + 1)),
      fft_(psd::make_segment_fft(n)) {
  assert(!resp_index_.empty());
  resp_.reserve(resp_index_.size());
  // Every response gets its own Segments with the reference's parameters. Their windows therefore
  // equal the reference's, the only one whose power is summed.
  for (std::size_t j = 0; j < resp_index_.size(); ++j) resp_.emplace_back(window, detrend, n, noverlap);
  // The window's power is the sum of its squared weights. For example, a rectangular window of n =
  // 4 gives 4.
  for (const double w : ref_.window()) window_power_ += w * w;
}

CrossSpectra::~CrossSpectra() = default;

void CrossSpectra::feed(const double* rows, std::size_t count, std::size_t width) {
  while (count != 0) {
    // Every channel takes as many rows as the reference: they fill together.
    const std::size_t take = ref_.take(rows + ref_index_, count, width);
    // The responses take exactly the count the reference accepted, which keeps every channel's
    // segment at the same fill.
    for (std::size_t j = 0; j < resp_.size(); ++j) resp_[j].take(rows + resp_index_[j], take, width);
    rows += take * width;
    count -= take;
    // segment() reads the full segments before advance() moves every channel on, the reference and
    // the responses in the same step.
    if (ref_.full()) {
      segment();
      ref_.advance();
      for (psd::Segments& s : resp_) s.advance();
    }
  }
}

void CrossSpectra::segment() {
  const std::size_t lines = n_ / 2 + 1;
  ref_.prepare(work_.data());
  // x_ stays untouched while each response is transformed, because every cross term needs the
  // reference's transform. work_ is reused for each channel.
  fft_->transform(work_.data(), x_.data());
  for (std::size_t k = 0; k < lines; ++k) {
    const double xr = x_[k].real(), xi = x_[k].imag();
    gxx_[k] += xr * xr + xi * xi;
  }
  for (std::size_t j = 0; j < resp_.size(); ++j) {
    resp_[j].prepare(work_.data());
    fft_->transform(work_.data(), y_.data());
    double* const yy = gyy_[j].data();
    std::complex<double>* const xy = gxy_[j].data();
    for (std::size_t k = 0; k < lines; ++k) {
      const double xr = x_[k].real(), xi = x_[k].imag();
      const double yr = y_[k].real(), yi = y_[k].imag();
      yy[k] += yr * yr + yi * yi;
      // conj(X) Y, written out: no library call for the infinities' rules.
      xy[k] = {xy[k].real() + (xr * yr + xi * yi), xy[k].imag() + (xr * yi - xi * yr)};
    }
  }
  ++segments_;
}

double CrossSpectra::density_scale(double fs, std::size_t k) const {
  const bool single = k == 0 || (n_ % 2 == 0 && k == n_ / 2);
  // For example, fs = 100, window power 4 and 10 segments give a scale of 1/4000, doubled to
  // 1/2000 on the other lines.
  const double scale = 1.0 / (fs * window_power_ * static_cast<double>(segments_));
  return single ? scale : 2.0 * scale;
}

std::vector<double> CrossSpectra::pending_rows(std::size_t count) const {
  const std::vector<double> r = ref_.pending(count);
  const std::size_t width = 1 + resp_.size();
  // Rows are packed 1 + responses wide whatever width was fed: the reference first, then response
  // j at place 1 + j. At most as many rows as the reference has pending are filled, and places a
  // response cannot fill stay 0.
  std::vector<double> rows(r.size() * width);
  for (std::size_t i = 0; i < r.size(); ++i) rows[i * width] = r[i];
  for (std::size_t j = 0; j < resp_.size(); ++j) {
    const std::vector<double> y = resp_[j].pending(count);
    for (std::size_t i = 0; i < y.size() && i < r.size(); ++i) rows[i * width + 1 + j] = y[i];
  }
  return rows;
}

}  // namespace frf
