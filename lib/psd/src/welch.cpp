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

// The sum of x[0 .. n): four running sums, so that the additions do not wait
// on one another, added in a fixed order.
double sum_of(const double* x, std::size_t n) {
  double s[4] = {0.0, 0.0, 0.0, 0.0};
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    s[0] += x[i];
    s[1] += x[i + 1];
    s[2] += x[i + 2];
    s[3] += x[i + 3];
  }
  for (; i < n; ++i) s[0] += x[i];
  return (s[0] + s[1]) + (s[2] + s[3]);
}

// Writes x[i] - about to d[i] and returns their sum. The difference of a
// sample and a mean near it is exact, so the sum tells what the first mean
// missed, however large the offset.
double deviations(const double* x, double about, double* d, std::size_t n) {
  double s[4] = {0.0, 0.0, 0.0, 0.0};
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    for (std::size_t j = 0; j < 4; ++j) {
      d[i + j] = x[i + j] - about;
      s[j] += d[i + j];
    }
  }
  for (; i < n; ++i) {
    d[i] = x[i] - about;
    s[0] += d[i];
  }
  return (s[0] + s[1]) + (s[2] + s[3]);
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

bool parse_average(std::string_view name, Average& a) {
  if (name == "mean") {
    a = Average::kMean;
  } else if (name == "median") {
    a = Average::kMedian;
  } else if (name == "max") {
    a = Average::kMax;
  } else {
    return false;
  }
  return true;
}

const char* average_name(Average a) {
  switch (a) {
    case Average::kMedian:
      return "median";
    case Average::kMax:
      return "max";
    case Average::kMean:
      break;
  }
  return "mean";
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

Segments::Segments(Window window, Detrend detrend, std::size_t n, std::size_t noverlap)
    : n_(n), step_(n - noverlap), detrend_(detrend), window_(window_values(window, n)), buf_(n) {
  assert(n >= 1 && noverlap < n);
}

std::size_t Segments::take(const double* x, std::size_t count, std::size_t stride) {
  const std::size_t take = std::min(count, n_ - filled_);
  if (stride == 1) {
    std::memcpy(buf_.data() + filled_, x, take * sizeof(double));
  } else {
    for (std::size_t i = 0; i < take; ++i) buf_[filled_ + i] = x[i * stride];
  }
  filled_ += take;
  return take;
}

void Segments::advance() {
  const std::size_t keep = n_ - step_;
  std::memmove(buf_.data(), buf_.data() + step_, keep * sizeof(double));
  filled_ = keep;
}

void Segments::prepare(double* out) const {
  const std::size_t n = n_;
  double* const w = out;
  const double* const x = buf_.data();
  switch (detrend_) {
    case Detrend::kNone:
      for (std::size_t i = 0; i < n; ++i) w[i] = x[i] * window_[i];
      break;
    case Detrend::kMean: {
      // The mean in two steps: a first one, then the mean of the deviations
      // from it, taken off each deviation (never added to the first: their
      // sum would round to the offset's precision).
      const double first = sum_of(x, n) / static_cast<double>(n);
      const double rest = deviations(x, first, w, n) / static_cast<double>(n);
      for (std::size_t i = 0; i < n; ++i) w[i] = (w[i] - rest) * window_[i];
      break;
    }
    case Detrend::kLinear: {
      // The least-squares line over centred sample numbers: its slope and its
      // value at the centre (the mean) are independent there. Both are taken
      // from the deviations about a first mean, as above.
      const double centre = static_cast<double>(n - 1) / 2.0;
      const double first = sum_of(x, n) / static_cast<double>(n);
      const double rest = deviations(x, first, w, n) / static_cast<double>(n);
      double st = 0.0;
      double tt = 0.0;
      for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) - centre;
        st += t * w[i];
        tt += t * t;
      }
      const double slope = tt > 0.0 ? st / tt : 0.0;
      for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) - centre;
        w[i] = (w[i] - rest - slope * t) * window_[i];
      }
      break;
    }
  }
}

Welch::Welch(Window window, Detrend detrend, std::size_t n, std::size_t noverlap,
             Average average)
    : n_(n),
      seg_(window, detrend, n, noverlap),
      work_(n),
      power_(n / 2 + 1, 0.0),
      sum_(n / 2 + 1, 0.0),
      total_(n / 2 + 1, 0.0),
      average_(average),
      fft_(make_segment_fft(n)) {
  for (const double w : seg_.window()) window_power_ += w * w;
}

Welch::~Welch() = default;

void Welch::feed(const double* x, std::size_t count, std::size_t stride) {
  while (count != 0) {
    const std::size_t take = seg_.take(x, count, stride);
    x += take * stride;
    count -= take;
    if (seg_.full()) {
      segment();
      seg_.advance();
    }
  }
}

void Welch::segment() {
  double* const w = work_.data();
  seg_.prepare(w);
  const std::size_t lines = sum_.size();
  if (average_ == Average::kMedian) {
    kept_.resize(kept_.size() + lines, 0.0);
    fft_->add_power(w, kept_.data() + kept_.size() - lines);
    ++segments_;
    return;
  }
  if (average_ == Average::kMax) {
    std::fill(power_.begin(), power_.end(), 0.0);
    fft_->add_power(w, power_.data());
    for (std::size_t k = 0; k < lines; ++k) sum_[k] = std::max(sum_[k], power_[k]);
  } else if (!peaks_.empty()) {
    add_held(w);
    flush_block(lines);
  } else {
    // Summed in blocks of segments, each block's sum then added to the
    // total: the roundings grow with the block's length and the number of
    // blocks, not with the number of segments.
    fft_->add_power(w, sum_.data());
    flush_block(lines);
  }
  ++segments_;
}

void Welch::flush_block(std::size_t lines) {
  if ((segments_ + 1) % kBlockSegments != 0) return;
  for (std::size_t k = 0; k < lines; ++k) {
    total_[k] += sum_[k];
    sum_[k] = 0.0;
  }
}

std::vector<double> Welch::power_sum() const {
  std::vector<double> s(sum_.size());
  for (std::size_t k = 0; k < s.size(); ++k) s[k] = total_[k] + sum_[k];
  return s;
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
    if (average_ == Average::kMax) {
      p[k] = single ? sum_[k] * scale : sum_[k] * scale * 2.0;
      continue;
    }
    double v = (total_[k] + sum_[k]) * scale;
    if (!single) v *= 2.0;
    p[k] = v / count;
  }
  return p;
}

}  // namespace psd
