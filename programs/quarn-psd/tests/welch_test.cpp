#include "welch.h"

#include <gtest/gtest.h>

#include <string>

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

TEST(Welch, OverlapIsTheNearestSample) {
  EXPECT_EQ(psd::overlap_samples(0.5, 4096), 2048u);
  EXPECT_EQ(psd::overlap_samples(0.5, 63), 31u);      // a tie goes down
  EXPECT_EQ(psd::overlap_samples(0.29, 100), 29u);    // 28.999... in binary
  EXPECT_EQ(psd::overlap_samples(0.674, 1000), 674u);
  EXPECT_EQ(psd::overlap_samples(0.999, 10), 9u);
  EXPECT_EQ(psd::overlap_samples(0.0, 1), 0u);
}

}  // namespace
