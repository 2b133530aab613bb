// The twiddle factors' cosine and sine: the same single-precision values on
// every platform, whatever the system's own functions give.
#include "trig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

const double kTpi = 2.0 * 0x1.921fb54442d18p+1;  // as the program's start-up computes it

// The stored pair of one table entry, as the transform keeps it.
void entry(int span, int p, float& re, float& im) {
  const double theta = (static_cast<double>(p) * kTpi) / static_cast<double>(span);
  double c;
  double s;
  cos_sin(theta, c, s);
  re = static_cast<float>(c);
  im = static_cast<float>(-s);
}

TEST(Trig, WorkedValues) {
  // Worked to 60 digits from the rounded angle, then rounded to single
  // precision: beside the quarter and the half turn, where the reduction by
  // pi/2 cancels most digits.
  struct Case {
    int span, p;
    float re, im;
  };
  const Case kCases[] = {
      {2, 0, 1.0f, -0.0f},
      {8, 1, 0x1.6a09e6p-1f, -0x1.6a09e6p-1f},
      {8, 3, -0x1.6a09e6p-1f, -0x1.6a09e6p-1f},
      {1024, 333, -0x1.d2016ep-2f, -0x1.c7e8e6p-1f},
      {262144, 1, 1.0f, -0x1.921fb6p-16f},
      {262144, 65535, 0x1.921fb6p-16f, -1.0f},
      {262144, 65536, 0x1.1a6264p-54f, -1.0f},
      {262144, 65537, -0x1.921fb6p-16f, -1.0f},
      {262144, 131071, -1.0f, -0x1.921fb6p-16f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("span " + std::to_string(c.span) + ", entry " + std::to_string(c.p));
    float re;
    float im;
    entry(c.span, c.p, re, im);
    EXPECT_EQ(re, c.re);
    EXPECT_EQ(im, c.im);
    EXPECT_EQ(std::signbit(im), std::signbit(c.im));
  }
}

// Every entry of every stage's table, 262,143 in all, hashed (FNV-1a over
// the stored bytes). The value is that of the same table made with the
// correctly rounding cosine and sine of the GNU C library.
TEST(Trig, EveryTableEntry) {
  std::uint64_t h = 1469598103934665603u;
  for (int span = 2; span <= 262144; span *= 2) {
    for (int p = 0; p < span / 2; ++p) {
      float pair[2];
      entry(span, p, pair[0], pair[1]);
      unsigned char bytes[sizeof pair];
      std::memcpy(bytes, pair, sizeof pair);
      for (const unsigned char b : bytes) {
        h ^= b;
        h *= 1099511628211u;
      }
    }
  }
  EXPECT_EQ(h, 0x2fae187075f4bf26u);
}

// Where the system's own functions round correctly (the GNU C library's
// do), each entry equals theirs; elsewhere the test above stands for it.
TEST(Trig, SameAsAnAccurateSystemLibrary) {
#if defined(_WIN32)
  GTEST_SKIP() << "the C runtime's cosine and sine are not correctly rounded here";
#endif
  long differing = 0;
  for (int span = 2; span <= 262144; span *= 2) {
    for (int p = 0; p < span / 2; ++p) {
      const double theta = (static_cast<double>(p) * kTpi) / static_cast<double>(span);
      float re;
      float im;
      entry(span, p, re, im);
      if (re != static_cast<float>(std::cos(theta)) ||
          im != static_cast<float>(-std::sin(theta))) {
        ++differing;
      }
    }
  }
  EXPECT_EQ(differing, 0);
}

}  // namespace
