#include "channel_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace record {

// The runs at the extremes: a sample equal to the running extreme extends
// its run; a new extreme begins a new one (and forgets the old extreme's).
void ChannelStats::note_extremes(double x) {
  if (x > max_) {
    max_ = x;
    run_max_ = best_max_ = 1;
  } else if (x == max_) {
    best_max_ = std::max(best_max_, ++run_max_);
  } else {
    run_max_ = 0;
  }
  if (x < min_) {
    min_ = x;
    run_min_ = best_min_ = 1;
  } else if (x == min_) {
    best_min_ = std::max(best_min_, ++run_min_);
  } else {
    run_min_ = 0;
  }
}

void ChannelStats::add(double x) {
  if (n_ == 0) {
    min_ = max_ = x;
    shift_ = x;
  }
  note_extremes(x);

  // The central moments, updated (Pébay 2008, eq. 2.1-2.3 for one sample).
  const double n1 = static_cast<double>(n_);
  ++n_;
  const double n = static_cast<double>(n_);
  const double delta = (x - shift_) - shifted_mean_;
  const double delta_n = delta / n;
  const double delta_n2 = delta_n * delta_n;
  const double term1 = delta * delta_n * n1;
  shifted_mean_ += delta_n;
  mean_ += (x - mean_) / n;
  m4_ += term1 * delta_n2 * (n * n - 3 * n + 3) + 6 * delta_n2 * m2_ - 4 * delta_n * m3_;
  m3_ += term1 * delta_n * (n - 2) - 3 * delta_n * m2_;
  m2_ += term1;
}

void ChannelStats::add(const double* x, std::size_t count, std::size_t stride) {
  constexpr std::size_t kBlock = 4096;
  while (count != 0) {
    const std::size_t k = std::min(count, kBlock);
    if (n_ == 0) {
      min_ = max_ = x[0];
      shift_ = x[0];
    }
    // First pass: the extremes and their runs, and the block's sums.
    double sum = 0, sum_shifted = 0;
    for (std::size_t i = 0; i < k; ++i) {
      const double v = x[i * stride];
      note_extremes(v);
      sum += v;
      sum_shifted += v - shift_;
    }
    const double nb = static_cast<double>(k);
    const double mean_b = sum_shifted / nb;
    // Second pass: the block's central moments about its own mean.
    double m2 = 0, m3 = 0, m4 = 0;
    for (std::size_t i = 0; i < k; ++i) {
      const double d = (x[i * stride] - shift_) - mean_b;
      const double d2 = d * d;
      m2 += d2;
      m3 += d2 * d;
      m4 += d2 * d2;
    }
    // The block joined to what came before.
    const double na = static_cast<double>(n_);
    n_ += k;
    const double n = static_cast<double>(n_);
    const double delta = mean_b - shifted_mean_;
    const double dn = delta / n;
    const double ab = na * nb;
    m4_ += m4 + delta * dn * dn * dn * ab * (na * na - ab + nb * nb) +
           6 * dn * dn * (na * na * m2 + nb * nb * m2_) + 4 * dn * (na * m3 - nb * m3_);
    m3_ += m3 + delta * dn * dn * ab * (na - nb) + 3 * dn * (na * m2 - nb * m2_);
    m2_ += m2 + delta * dn * ab;
    shifted_mean_ += dn * nb;
    mean_ += (sum / nb - mean_) * (nb / n);
    x += k * stride;
    count -= k;
  }
}

double ChannelStats::peak() const { return std::max(std::fabs(min_), std::fabs(max_)); }

double ChannelStats::rms() const {
  if (n_ == 0) return 0;
  // mean square = variance + mean^2, without summing the squares themselves.
  return std::sqrt(m2_ / static_cast<double>(n_) + mean_ * mean_);
}

double ChannelStats::std_dev() const {
  return n_ == 0 ? 0 : std::sqrt(m2_ / static_cast<double>(n_));
}

double ChannelStats::crest_factor() const {
  const double r = rms();
  return r > 0 ? peak() / r : std::numeric_limits<double>::quiet_NaN();
}

double ChannelStats::skewness() const {
  if (!(m2_ > 0)) return std::numeric_limits<double>::quiet_NaN();
  const double n = static_cast<double>(n_);
  return std::sqrt(n) * m3_ / std::pow(m2_, 1.5);
}

double ChannelStats::kurtosis() const {
  if (!(m2_ > 0)) return std::numeric_limits<double>::quiet_NaN();
  const double n = static_cast<double>(n_);
  return n * m4_ / (m2_ * m2_);
}

// A run counts at an extreme that is a peak of the record, at least half its
// largest magnitude: a record that rests on 0 between pulses of one sign has
// its minimum there, and is not clipped.
std::uint64_t ChannelStats::longest_run_at_extreme() const {
  if (n_ == 0) return 0;
  const double half = peak() / 2;
  return std::max(std::fabs(max_) >= half ? best_max_ : 0, std::fabs(min_) >= half ? best_min_ : 0);
}

double ChannelStats::clip_value() const {
  const double half = peak() / 2;
  const std::uint64_t at_max = std::fabs(max_) >= half ? best_max_ : 0;
  const std::uint64_t at_min = std::fabs(min_) >= half ? best_min_ : 0;
  return at_max >= at_min ? max_ : min_;
}

bool ChannelStats::clipped() const {
  return max_ > min_ && longest_run_at_extreme() >= kClipRun;
}

std::string stats_text(const ChannelStats& s, const std::string& unit) {
  const std::string u = unit.empty() ? "" : " " + unit;
  char b[256];
  // A constant record has no skewness or kurtosis, a record of zeros no
  // crest factor: said in words, never as "nan".
  const auto figure = [&b](const char* name, const char* form, double v) {
    if (!std::isfinite(v)) return std::string(", ") + name + " undefined";
    std::snprintf(b, sizeof b, form, v);
    return std::string(", ") + name + " " + b;
  };
  std::snprintf(b, sizeof b, "peak %.6g%s", s.peak(), u.c_str());
  std::string text = b;
  text += figure("crest factor", "%.4g", s.crest_factor());
  text += figure("skewness", "%.3g", s.skewness());
  text += figure("kurtosis", "%.4g", s.kurtosis());
  if (s.clipped()) {
    std::snprintf(b, sizeof b, ", clipped? %llu samples in a row at %.6g%s",
                  static_cast<unsigned long long>(s.longest_run_at_extreme()), s.clip_value(),
                  u.c_str());
    text += b;
  }
  return text;
}

}  // namespace record
