#include "exact_sum.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace psd {

void ExactSum::add(double x) {
  if (!std::isfinite(x)) {
    special_ += x;
    return;
  }
  // Each part in turn joins x as a rounded sum hi and its exact error lo
  // (Knuth's two-sum, the larger first); the errors stay as parts, hi goes on.
  std::size_t kept = 0;
  for (double y : parts_) {
    if (std::fabs(x) < std::fabs(y)) std::swap(x, y);
    const double hi = x + y;
    const double lo = y - (hi - x);
    if (lo != 0.0) parts_[kept++] = lo;
    x = hi;
  }
  if (!std::isfinite(x)) {
    overflow_ = true;
    special_ += x;
    parts_.clear();
    return;
  }
  parts_.resize(kept);
  parts_.push_back(x);
}

void ExactSum::add(const ExactSum& other) {
  for (const double p : other.parts_) add(p);
  if (other.special_ != 0 || std::isnan(other.special_)) special_ += other.special_;
  overflow_ = overflow_ || other.overflow_;
}

double ExactSum::rounded() const {
  if (special_ != 0 || std::isnan(special_)) return special_;
  std::size_t n = parts_.size();
  if (n == 0) return 0.0;
  // From the largest part down, while the sum so far is exact; then the
  // first inexact step's error and the sign of what lies below it settle a
  // tie between two doubles.
  double hi = parts_[--n];
  double lo = 0.0;
  while (n > 0) {
    const double x = hi;
    const double y = parts_[--n];
    hi = x + y;
    const double yr = hi - x;
    lo = y - yr;
    if (lo != 0.0) break;
  }
  if (n > 0 && ((lo < 0.0 && parts_[n - 1] < 0.0) || (lo > 0.0 && parts_[n - 1] > 0.0))) {
    // lo is half an ulp of hi, rounded to even, but the parts below push the
    // total past the tie: round the other way.
    const double y = lo * 2.0;
    const double x = hi + y;
    const double yr = x - hi;
    if (y == yr) hi = x;
  }
  return hi;
}

std::vector<double> ExactSum::canonical() const {
  // Each part the nearest double to what the ones before leave: a sequence
  // that only the exact value decides, however its parts came to be.
  std::vector<double> out;
  ExactSum rest = *this;
  while (!rest.parts_.empty()) {
    const double r = rest.rounded();
    if (r == 0.0) break;
    out.push_back(r);
    rest.add(-r);
  }
  return out;
}

std::string ExactSum::text() const {
  if (special_ != 0 || std::isnan(special_)) {
    return std::isnan(special_) ? "nan" : special_ > 0 ? "inf" : "-inf";
  }
  const std::vector<double> parts = canonical();
  if (parts.empty()) return "0";
  std::string s;
  char buf[40];
  for (const double p : parts) {
    if (!s.empty()) s += ' ';
    double a = p;
    if (a < 0) {
      s += '-';
      a = -a;
    }
    s += "0x";
    s.append(buf, std::to_chars(buf, buf + sizeof buf, a, std::chars_format::hex).ptr);
  }
  return s;
}

bool ExactSum::add_text(std::string_view text) {
  ExactSum read;
  if (text == "inf" || text == "-inf" || text == "nan") {
    read.special_ = text == "inf"    ? std::numeric_limits<double>::infinity()
                    : text == "-inf" ? -std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::quiet_NaN();
  } else if (text != "0") {
    std::size_t at = 0;
    for (;;) {
      const std::size_t end = std::min(text.find(' ', at), text.size());
      std::string_view word = text.substr(at, end - at);
      bool negative = false;
      if (!word.empty() && word.front() == '-') {
        negative = true;
        word.remove_prefix(1);
      }
      if (word.size() < 3 || word.substr(0, 2) != "0x") return false;
      double v = 0;
      const auto r = std::from_chars(word.data() + 2, word.data() + word.size(), v,
                                     std::chars_format::hex);
      if (r.ec != std::errc() || r.ptr != word.data() + word.size() || !std::isfinite(v)) {
        return false;
      }
      read.add(negative ? -v : v);
      if (end == text.size()) break;
      at = end + 1;
    }
  }
  add(read);
  return true;
}

}  // namespace psd
