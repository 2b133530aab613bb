#include "pulse.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace srs {

std::uint64_t HeldChannel::size() const {
  std::uint64_t n = 0;
  for (const std::vector<double>& b : blocks) n += b.size();
  return n;
}

void HeldChannel::each(std::uint64_t from, std::uint64_t to,
                       const std::function<void(std::uint64_t, double)>& f) const {
  std::uint64_t at = 0;
  for (const std::vector<double>& b : blocks) {
    const std::uint64_t end = at + b.size();
    if (end > from && at < to) {
      const std::uint64_t lo = std::max(at, from), hi = std::min(end, to);
      for (std::uint64_t i = lo; i < hi; ++i) f(i, b[i - at]);
    }
    at = end;
    if (at >= to) break;
  }
}

double Samples::peak_about(double offset) const {
  double peak = 0;
  each(0, size(), [&](std::uint64_t, double v) { peak = std::max(peak, std::abs(v - offset)); });
  return peak;
}

double Samples::starting_level() const {
  std::vector<double> v;
  each(0, kStartCount, [&](std::uint64_t, double s) { v.push_back(s); });
  const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

bool Samples::known_span(double, double, PulseSpan&) const { return false; }

namespace {

// The mean of the samples in [from, to), summed with Neumaier's
// compensation. Requires from < to.
double mean_of(const Samples& x, std::uint64_t from, std::uint64_t to) {
  assert(from < to);
  CompensatedSum s;
  x.each(from, to, [&](std::uint64_t, double v) { s.add(v); });
  return s.mean(to - from);
}

// The samples of a pulse's edge on either side.
std::uint64_t edge_of(const PulseSpan& s) {
  return static_cast<std::uint64_t>(std::ceil(kEdgeShare * static_cast<double>(s.last - s.first + 1)));
}

// The samples before a pulse found and its edge: [0, end).
std::uint64_t quiet_end(const PulseSpan& s) {
  return s.first > edge_of(s) ? s.first - edge_of(s) : 0;
}

// Whether the samples before a pulse found are a baseline.
bool is_baseline(const PulseSpan& s) {
  return quiet_end(s) > 0 &&
         static_cast<double>(quiet_end(s)) >= kBaselineShare * static_cast<double>(s.last - s.first + 1);
}

// The pulse found about an offset, and the means before and after a pulse
// found earlier, guess, as find_pulse takes them (0 where there are no
// samples), all from one read.
struct Look {
  PulseSpan span;
  bool summed = false;
  double before = 0, after = 0;
};

Look look(const Samples& x, double offset, double share, const PulseSpan& guess) {
  assert(share > 0 && share <= 1);
  const double level = share * x.peak_about(offset);
  const std::uint64_t n = x.size();
  const std::uint64_t before_end = is_baseline(guess) ? quiet_end(guess) : 0;
  const std::uint64_t after_from = guess.last + 1 + edge_of(guess);
  Look out;
  CompensatedSum before, after;
  bool found = false;
  x.each(0, n, [&](std::uint64_t i, double v) {
    if (std::abs(v - offset) >= level) {
      if (!found) out.span.first = i;
      out.span.last = i;
      found = true;
    }
    if (i < before_end) before.add(v);
    if (i >= after_from) after.add(v);
  });
  out.summed = true;
  if (before_end > 0) out.before = before.mean(before_end);
  if (after_from < n) out.after = after.mean(n - after_from);
  return out;
}

}  // namespace

PulseSpan find_span(const Samples& x, double offset, double share) {
  assert(share > 0 && share <= 1);
  PulseSpan s;
  if (x.known_span(offset, share, s)) return s;
  const double level = share * x.peak_about(offset);
  bool found = false;
  x.each(0, x.size(), [&](std::uint64_t i, double v) {
    if (std::abs(v - offset) >= level) {
      if (!found) s.first = i;
      s.last = i;
      found = true;
    }
  });
  return s;
}

PulseFinding find_pulse(const Samples& x, Offset mode, double share, const PulseSpan* given,
                         MeanRanges* later) {
  const std::uint64_t n = x.size();
  assert(n > 0);
  PulseFinding p;
  Look means;
  if (given != nullptr) {
    assert(given->first < n);
    p.span = given->first <= given->last ? *given : PulseSpan{given->first, given->first};
    p.span.last = std::min(p.span.last, n - 1);
    p.baseline = mode == Offset::kPre && p.span.first > 0;
    if (p.baseline) p.offset = mean_of(x, 0, p.span.first);
    if (mode == Offset::kMean) p.offset = mean_of(x, 0, n);
  } else if (mode == Offset::kPre) {
    // The pulse about the level the record starts from, then about the mean
    // before that pulse, until the two agree.
    // The read that finds the pulse again also sums the samples before and
    // after the last one: when the pulse stays put, they are its means.
    PulseSpan span = find_span(x, x.starting_level(), share);
    for (int round = 0; round < 4; ++round) {
      p.baseline = is_baseline(span);
      p.offset = p.baseline ? mean_of(x, 0, quiet_end(span)) : 0;
      Look next;
      if (later == nullptr || !x.known_span(p.offset, share, next.span)) {
        next = look(x, p.offset, share, span);
      }
      const bool same = next.span.first == span.first && next.span.last == span.last;
      span = next.span;
      if (same) {
        means = next;
        break;
      }
    }
    p.span = span;
  } else {
    if (mode == Offset::kMean) p.offset = mean_of(x, 0, n);
    p.span = find_span(x, p.offset, share);
  }
  p.peak = x.peak_about(p.offset);
  p.has_before = p.span.first > 0;
  p.quiet_before = given != nullptr ? p.has_before : is_baseline(p.span);
  // After a pulse found, its edge left out as before it.
  const std::uint64_t after =
      given != nullptr ? p.span.last + 1 : p.span.last + 1 + edge_of(p.span);
  p.has_after = after < n;
  if (later != nullptr) *later = MeanRanges{};
  if (means.summed) {
    p.mean_before = means.before;
    p.mean_after = means.after;
    return p;
  }
  const std::uint64_t before_end =
      p.quiet_before ? (given != nullptr ? p.span.first : quiet_end(p.span)) : 0;
  if (later != nullptr) {
    *later = MeanRanges{true, before_end, p.has_after ? after : n};
    return p;
  }
  if (before_end > 0) p.mean_before = mean_of(x, 0, before_end);
  if (p.has_after) p.mean_after = mean_of(x, after, n);
  return p;
}

}  // namespace srs
