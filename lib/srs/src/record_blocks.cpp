/*
 * Reads a record in blocks of per-channel columns with one time per sample, and settles its sample
 * rate when it opens. When the source gives no rate, open reads the first kRateRows rows at once,
 * derives the rate from their times and holds those rows. read hands out the held rows before it
 * reads the source further. For an untimed source, read makes the times from the running sample
 * count and the rate. notes reports when the rate of the first rows differs from the whole
 * record's.
 */
#include "record_blocks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace srs {

namespace {

std::string g7(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.7g", v);
  return b;
}

}  // namespace

bool RecordBlocks::open(const std::string& path, const record::Options& opt) {
  path_ = path;
  if (!src_.open(path, opt)) {
    error_ = src_.error();
    return false;
  }
  rate_ = src_.known_rate();
  if (rate_ > 0) return true;
  // A timed record: the rate of its first rows, which are held for the first
  // read.
  const std::size_t w = src_.channels();
  rows_.resize(kRateRows * w);
  times_.resize(kRateRows);
  held_ = src_.read(rows_.data(), times_.data(), kRateRows);
  if (src_.failed()) {
    error_ = src_.error();
    return false;
  }
  if (held_ < 2) {
    error_ = path + ": " + src_.too_short();
    return false;
  }
  // With 5 rows timed 0 to 0.04 s, the rate is 4 / 0.04 = 100 Hz. Equal end times give infinity
  // and decreasing ones a negative rate; the next check rejects both.
  rate_ = static_cast<double>(held_ - 1) / (times_[held_ - 1] - times_[0]);
  if (!(rate_ > 0) || !std::isfinite(rate_)) {
    error_ = path + ": no sample rate follows from the times";
    return false;
  }
  return true;
}

std::size_t RecordBlocks::read(std::vector<std::vector<double>>& out, std::vector<double>& times,
                               std::size_t max) {
  // Once an error is set, every read returns 0.
  if (!error_.empty()) return 0;
  const std::size_t w = src_.channels();
  std::size_t n = 0;
  const double* rows = nullptr;
  if (held_ > held_at_) {
    n = std::min(max, held_ - held_at_);
    rows = rows_.data() + held_at_ * w;
    times.assign(times_.begin() + static_cast<std::ptrdiff_t>(held_at_),
                 times_.begin() + static_cast<std::ptrdiff_t>(held_at_ + n));
    held_at_ += n;
  } else {
    // rows_ only grows and is reused across reads.
    if (rows_.size() < max * w) rows_.resize(max * w);
    times.resize(max);
    // An untimed source gets no time buffer; its times are filled in below.
    n = src_.read(rows_.data(), src_.timed() ? times.data() : nullptr, max);
    rows = rows_.data();
    if (src_.failed()) {
      error_ = src_.error();
      return 0;
    }
    times.resize(n);
    if (!src_.timed()) {
      // samples_ counts the held rows too, so at 100 Hz the 1001st sample is at 10 s.
      for (std::size_t i = 0; i < n; ++i) times[i] = static_cast<double>(samples_ + i) / rate_;
    }
  }
  out.resize(w);
  // Row i holds channel c at i * w + c; this turns the rows into one column per channel.
  for (std::size_t c = 0; c < w; ++c) {
    out[c].resize(n);
    for (std::size_t i = 0; i < n; ++i) out[c][i] = rows[i * w + c];
  }
  samples_ += n;
  return n;
}

std::string RecordBlocks::notes() const {
  std::string s = src_.notes();
  const double whole = src_.rate();
  // A part in a million moves the spectrum by as much along the frequencies:
  // less than the rounding of the times in a text file often does.
  if (src_.known_rate() == 0 && whole > 0 && std::abs(whole - rate_) > 1e-6 * rate_) {
    s += path_ + ": the sample rate of the first " + std::to_string(held_) + " samples, " +
         g7(rate_) + " Hz, is used; over the whole record it is " + g7(whole) + " Hz.\n";
  }
  return s;
}

}  // namespace srs
