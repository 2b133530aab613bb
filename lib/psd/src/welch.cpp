#include "welch.h"

#include <cassert>
#include <cmath>
#include <cstring>

#include "stats.h"

namespace psd {

namespace {

struct NamedWindow {
  const char* name;
  Window window;
};
constexpr NamedWindow kWindows[] = {{"hann", Window::kHann},
                                    {"hamming", Window::kHamming},
                                    {"blackman", Window::kBlackman},
                                    {"flattop", Window::kFlattop},
                                    {"rect", Window::kRect}};

// The cosine sums' coefficients, a_0 first; each term alternates in sign over
// a phase that runs from -pi.
std::vector<double> cosine_terms(Window w) {
  switch (w) {
    case Window::kHann:
      return {0.5, 0.5};
    case Window::kHamming:
      return {0.54, 1.0 - 0.54};
    case Window::kBlackman:
      return {0.42, 0.50, 0.08};
    case Window::kFlattop:
      return {0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368};
    case Window::kRect:
      break;
  }
  return {1.0};
}

}  // namespace

bool parse_window(std::string_view name, Window& w) {
  for (const NamedWindow& nw : kWindows) {
    if (name == nw.name) {
      w = nw.window;
      return true;
    }
  }
  return false;
}

const char* window_name(Window w) {
  for (const NamedWindow& nw : kWindows) {
    if (nw.window == w) return nw.name;
  }
  return "?";
}

bool parse_detrend(std::string_view name, Detrend& d) {
  if (name == "mean") {
    d = Detrend::kMean;
  } else if (name == "linear") {
    d = Detrend::kLinear;
  } else if (name == "none") {
    d = Detrend::kNone;
  } else {
    return false;
  }
  return true;
}

std::vector<double> window_values(Window w, std::size_t n) {
  // The periodic window is the first n of the n + 1 values of the symmetric
  // one: phases -pi + 2 pi i / n, each term a_k cos(k phase) added in turn.
  const std::vector<double> a = cosine_terms(w);
  std::vector<double> v(n, 0.0);
  const double pi = std::acos(-1.0);
  const double step = (pi - -pi) / static_cast<double>(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double phase = static_cast<double>(i) * step + -pi;
    double s = 0.0;
    for (std::size_t k = 0; k < a.size(); ++k) s += a[k] * std::cos(static_cast<double>(k) * phase);
    v[i] = s;
  }
  return v;
}

std::size_t overlap_samples(double overlap, std::size_t n) {
  assert(overlap >= 0.0 && overlap < 1.0);
  // Rounded, not cut: 0.29 * 100 is 28.999... in binary, and means 29. A
  // tie goes down, so that 0.5 of an odd n is n / 2 as elsewhere.
  const auto k = static_cast<std::size_t>(std::ceil(overlap * static_cast<double>(n) - 0.5));
  return k < n ? k : n - 1;
}

Welch::Welch(Window window, Detrend detrend, std::size_t n, std::size_t noverlap,
             Average average)
    : n_(n),
      step_(n - noverlap),
      detrend_(detrend),
      window_(window_values(window, n)),
      buf_(n),
      work_(n),
      sum_(n / 2 + 1, 0.0),
      average_(average),
      fft_(make_segment_fft(n)) {
  assert(n >= 1 && noverlap < n);
  for (const double w : window_) window_power_ += w * w;
}

Welch::~Welch() = default;

void Welch::feed(const double* x, std::size_t count, std::size_t stride) {
  while (count != 0) {
    const std::size_t take = std::min(count, n_ - filled_);
    if (stride == 1) {
      std::memcpy(buf_.data() + filled_, x, take * sizeof(double));
    } else {
      for (std::size_t i = 0; i < take; ++i) buf_[filled_ + i] = x[i * stride];
    }
    filled_ += take;
    x += take * stride;
    count -= take;
    if (filled_ == n_) {
      segment();
      // The overlap stays for the next segment.
      const std::size_t keep = n_ - step_;
      std::memmove(buf_.data(), buf_.data() + step_, keep * sizeof(double));
      filled_ = keep;
    }
  }
}

void Welch::segment() {
  const std::size_t n = n_;
  double* const w = work_.data();
  const double* const x = buf_.data();
  switch (detrend_) {
    case Detrend::kNone:
      for (std::size_t i = 0; i < n; ++i) w[i] = x[i] * window_[i];
      break;
    case Detrend::kMean: {
      double s = 0.0;
      for (std::size_t i = 0; i < n; ++i) s += x[i];
      const double mean = s / static_cast<double>(n);
      for (std::size_t i = 0; i < n; ++i) w[i] = (x[i] - mean) * window_[i];
      break;
    }
    case Detrend::kLinear: {
      // The least-squares line over centred sample numbers: its slope and its
      // value at the centre (the mean) are independent there.
      const double centre = static_cast<double>(n - 1) / 2.0;
      double s = 0.0;
      double st = 0.0;
      double tt = 0.0;
      for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) - centre;
        s += x[i];
        st += t * x[i];
        tt += t * t;
      }
      const double mean = s / static_cast<double>(n);
      const double slope = tt > 0.0 ? st / tt : 0.0;
      for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) - centre;
        w[i] = (x[i] - mean - slope * t) * window_[i];
      }
      break;
    }
  }
  if (average_ == Average::kMedian) {
    kept_.resize(kept_.size() + sum_.size(), 0.0);
    fft_->add_power(w, kept_.data() + kept_.size() - sum_.size());
  } else if (!peaks_.empty()) {
    add_held(w);
  } else {
    fft_->add_power(w, sum_.data());
  }
  ++segments_;
}

void Welch::add_held(const double* w) {
  // The segment's power alone, then added to the sum: 0 + p is p exactly,
  // so the sum is the same double as when the power goes straight into it.
  one_.assign(sum_.size(), 0.0);
  fft_->add_power(w, one_.data());
  for (std::size_t k = 0; k < sum_.size(); ++k) {
    sum_[k] += one_[k];
    peaks_[k] = std::max(peaks_[k], one_[k]);
  }
}

std::vector<double> Welch::density(double fs) const {
  std::vector<double> p(sum_.size(), 0.0);
  if (segments_ == 0) return p;
  const double scale = 1.0 / (fs * window_power_);
  const double count = static_cast<double>(segments_);
  const std::size_t lines = sum_.size();
  std::vector<double> line(average_ == Average::kMedian ? segments_ : 0);
  const double bias = median_bias(segments_);
  for (std::size_t k = 0; k < p.size(); ++k) {
    const bool single = k == 0 || (n_ % 2 == 0 && k == n_ / 2);
    if (average_ == Average::kMedian) {
      // Each periodogram scaled before the median, as the mean's are summed.
      for (std::size_t s = 0; s < segments_; ++s) {
        double v = kept_[s * lines + k] * scale;
        if (!single) v *= 2.0;
        line[s] = v;
      }
      const std::size_t mid = segments_ / 2;
      std::nth_element(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(mid), line.end());
      double m = line[mid];
      if (segments_ % 2 == 0) {
        const double below = *std::max_element(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(mid));
        m = (below + m) / 2.0;
      }
      p[k] = m / bias;
      continue;
    }
    double v = sum_[k] * scale;
    if (!single) v *= 2.0;
    p[k] = v / count;
  }
  return p;
}

}  // namespace psd
