#include "welch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "reference.h"

namespace {

struct Case {
  const char* window;
  std::size_t n;
  double overlap;
  const char* detrend;
  std::size_t length;
};

// Each window, overlaps from none to most, each detrend, odd and even segment
// lengths, segments that do or do not reach the record's end.
const Case kCases[] = {
    {"hann",     64, 0.5,  "mean",   1000},
    {"hann",     63, 0.5,  "mean",   1000},
    {"hamming",  32, 0.0,  "none",   200},
    {"blackman", 45, 0.75, "linear", 500},
    {"flattop",  128, 0.3, "mean",   1000},
    {"rect",     16, 0.9,  "linear", 301},
    {"rect",     1,  0.0,  "none",   10},
    {"hann",     2,  0.5,  "mean",   9},
    {"hann",     100, 0.5, "none",   100},  // exactly one segment
    {"blackman", 7,  0.99, "linear", 50},   // a step of one sample
};

TEST(Welch, AgreesWithTheDirectFormula) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.window) + " n=" + std::to_string(c.n) + " overlap " +
                 std::to_string(c.overlap) + " " + c.detrend);
    psd::Window w;
    psd::Detrend d;
    ASSERT_TRUE(psd::parse_window(c.window, w));
    ASSERT_TRUE(psd::parse_detrend(c.detrend, d));
    const std::size_t nov = psd::overlap_samples(c.overlap, c.n);
    const std::vector<double> x = reference::record(c.length);
    psd::Welch welch(w, d, c.n, nov);
    // Fed in uneven pieces: the segments must not depend on the blocks.
    for (std::size_t i = 0, piece = 1; i < x.size(); i += piece, piece = piece * 3 % 37 + 1) {
      welch.feed(x.data() + i, std::min(piece, x.size() - i));
    }
    const double fs = 1234.5;
    const auto want = reference::welch(x, static_cast<long double>(fs), c.window, c.n, nov, c.detrend);
    EXPECT_LT(reference::worst(welch.density(fs), want), 1e-9);
    EXPECT_EQ(welch.segments(), (c.length - nov) / (c.n - nov));
  }
}

// A large offset costs no digits: 1000 plus noise of 1e-3, against the
// long-double estimate, line by line. The median relative difference is that
// of the transform's own rounding; before the segment means were taken in two
// steps it was 2.3e-11 under a Hamming window.
TEST(Welch, LargeOffsetCostsNoDigits) {
  std::vector<double> x = reference::record(4000);
  for (std::size_t i = 0; i < x.size(); ++i) {
    x[i] = 1000.0 + 1e-3 * (x[i] - 0.3 - 0.01 * static_cast<double>(i) - std::sin(0.7 * static_cast<double>(i)));
  }
  for (const char* detrend : {"mean", "linear"}) {
    SCOPED_TRACE(detrend);
    psd::Detrend d;
    ASSERT_TRUE(psd::parse_detrend(detrend, d));
    psd::Welch welch(psd::Window::kHamming, d, 256, 128);
    welch.feed(x.data(), x.size());
    const std::vector<double> got = welch.density(1000.0);
    const auto want = reference::welch(x, 1000.0L, "hamming", 256, 128, detrend);
    std::vector<double> rel;
    for (std::size_t k = 1; k + 1 < got.size(); ++k) {
      rel.push_back(static_cast<double>(std::fabs(static_cast<long double>(got[k]) - want[k]) / want[k]));
    }
    std::sort(rel.begin(), rel.end());
    EXPECT_LT(rel[rel.size() / 2], 1e-15);
    EXPECT_LT(rel[rel.size() * 99 / 100], 1e-14);
  }
}

// Peak hold: the largest of the segments' periodograms at each line, each
// segment's taken by itself.
TEST(Welch, MaxIsTheLargestSegment) {
  const std::vector<double> x = reference::record(1000);
  const std::size_t n = 100, nov = 25;
  psd::Welch welch(psd::Window::kHann, psd::Detrend::kLinear, n, nov, psd::Average::kMax);
  welch.feed(x.data(), x.size());
  const std::vector<double> got = welch.density(50.0);
  std::vector<long double> want(n / 2 + 1, 0.0L);
  for (std::size_t start = 0; start + n <= x.size(); start += n - nov) {
    const std::vector<double> seg(x.begin() + static_cast<std::ptrdiff_t>(start),
                                  x.begin() + static_cast<std::ptrdiff_t>(start + n));
    const auto one = reference::welch(seg, 50.0L, "hann", n, 0, "linear");
    for (std::size_t k = 0; k < want.size(); ++k) want[k] = std::max(want[k], one[k]);
  }
  EXPECT_LT(reference::worst(got, want), 1e-12);
  EXPECT_EQ(welch.segments(), 13u);
}

TEST(Welch, OverlapIsTheNearestSample) {
  EXPECT_EQ(psd::overlap_samples(0.5, 4096), 2048u);
  EXPECT_EQ(psd::overlap_samples(0.5, 63), 31u);      // a tie goes down
  EXPECT_EQ(psd::overlap_samples(0.29, 100), 29u);    // 28.999... in binary
  EXPECT_EQ(psd::overlap_samples(0.674, 1000), 674u);
  EXPECT_EQ(psd::overlap_samples(0.999, 10), 9u);
  EXPECT_EQ(psd::overlap_samples(0.0, 1), 0u);
}

}  // namespace
