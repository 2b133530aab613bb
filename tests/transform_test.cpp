// The reorder by even/odd splits and the radix-2 transform.
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <complex>
#include <numbers>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "reorder.h"
#include "testutil.h"
#include "transform.h"
#include "workspace.h"

namespace {

// Runs a routine with its console caught and dropped: these tests look at
// the numbers, the dialogue is checked end to end.
template <class F>
void quietly(F f) {
  testutil::console_of(f);
}

class TransformTest : public ::testing::Test {
 protected:
  // Loads the kept samples x (real) into a fresh workspace and sets m and
  // nstages for them.
  static void load(const std::vector<float>& x) {
    reset_workspace();
    ws.m = static_cast<std::uint32_t>(x.size());
    ws.nstages = static_cast<std::uint32_t>(std::countr_zero(ws.m));
    ws.ns = ws.m;
    for (std::size_t k = 0; k < x.size(); ++k) ws.samples[k] = ComplexSample{x[k], 0.0f};
  }

  // Runs the transform as the driver does and returns the unscaled X[k]
  // (the spectra step divides by m, a power of two: multiplying back is exact).
  static std::vector<std::complex<float>> transform(const std::vector<float>& x) {
    load(x);
    quietly([] {
      reorder();
      std::memset(ws.work, 0, sizeof ws.work);
      ctfourier();
    });
    std::vector<std::complex<float>> out(x.size());
    const float m = static_cast<float>(x.size());
    for (std::size_t k = 0; k < x.size(); ++k) {
      out[k] = {ws.samples[k].re * m, ws.samples[k].im * m};
    }
    return out;
  }
};

// Bits of a float, with both zeros as one (the table's -sin 0 is -0, while
// the butterfly's 0 + (-0) gives +0).
std::uint32_t bits(float f) { return f == 0.0f ? 0u : std::bit_cast<std::uint32_t>(f); }

TEST_F(TransformTest, ReorderEightBySplits) {
  load({0, 1, 2, 3, 4, 5, 6, 7});
  for (int k = 0; k < 8; ++k) ws.samples[k].im = 9.0f;  // discarded
  ws.samples[8] = ComplexSample{42.0f, 43.0f};          // beyond m: untouched
  quietly(reorder);
  const float expected[] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(ws.samples[k].re, expected[k]) << k;
    EXPECT_EQ(ws.samples[k].im, 0.0f) << k;
  }
  EXPECT_EQ(ws.samples[8].re, 42.0f);
  EXPECT_EQ(ws.samples[8].im, 43.0f);
}

TEST_F(TransformTest, ReorderIsBitReversalAtEveryLength) {
  for (std::uint32_t nst : {0u, 1u, 5u, 11u, 18u}) {
    const std::uint32_t m = 1u << nst;
    std::vector<float> x(m);
    for (std::uint32_t k = 0; k < m; ++k) x[k] = static_cast<float>(k);
    load(x);
    if (m < kMaxSamples) ws.samples[m] = ComplexSample{-1.0f, -2.0f};
    if (m == 1) ws.samples[0].im = 5.0f;  // nothing moves or is cleared
    quietly(reorder);
    for (std::uint32_t k = 0; k < m; ++k) {
      std::uint32_t r = 0;
      for (std::uint32_t b = 0; b < nst; ++b) r |= ((k >> b) & 1u) << (nst - 1 - b);
      ASSERT_EQ(ws.samples[k].re, static_cast<float>(r)) << "m=" << m << " k=" << k;
    }
    if (m == 1) {
      EXPECT_EQ(ws.samples[0].im, 5.0f);
    }
    if (m < kMaxSamples) {
      EXPECT_EQ(ws.samples[m].re, -1.0f);
    }
  }
}

TEST_F(TransformTest, SmallestLengths) {
  auto one = transform({3.5f});
  EXPECT_EQ(one[0], std::complex<float>(3.5f, 0.0f));
  auto two = transform({3.0f, 1.0f});
  EXPECT_EQ(two[0], std::complex<float>(4.0f, 0.0f));
  EXPECT_EQ(two[1], std::complex<float>(2.0f, 0.0f));
}

TEST_F(TransformTest, FourPointsAndTheirTwiddleTable) {
  auto x = transform({1, 2, 3, 4});
  EXPECT_EQ(ws.work[0].re, 1.0f);
  EXPECT_EQ(ws.work[0].im, -0.0f);
  // The quarter turn is the cosine of the rounded angle, not zero: the angle
  // falls short of pi/2 by 6.1232339957e-17, and so the cosine is that (the
  // value worked to 60 digits, then rounded to single precision).
  EXPECT_EQ(ws.work[1].re, 0x1.1a6264p-54f);
  EXPECT_GT(ws.work[1].re, 6.0e-17f);
  EXPECT_LT(ws.work[1].re, 6.2e-17f);
  EXPECT_EQ(ws.work[1].im, -1.0f);
  EXPECT_EQ(x[0], std::complex<float>(10, 0));
  EXPECT_EQ(x[1], std::complex<float>(-2, 2));
  EXPECT_EQ(x[2], std::complex<float>(-2, 0));
  EXPECT_EQ(x[3], std::complex<float>(-2, -2));
}

// Eight small integers whose last stage needs t = B.re w.re - B.im w.im with
// two inexact products: summed in double and rounded once, as here, X[1].im
// is -0x1.131404p+4; with each product rounded to single first it would be
// -0x1.131406p+4 (and X[3].im -0x1.31406p+0). The expected bits come from a
// model of every store in Python (numpy float32 and float64), and lie within
// single-precision error of the exact transform (X[1] = -4.9497 - 17.1924i).
TEST_F(TransformTest, ButterflyProductsSummedInDoubleThenRounded) {
  const auto X = transform({-2, 5, 6, 8, -2, 2, -2, -2});
  const std::complex<float> want[] = {
      {0x1.ap+3f, 0.0f},          {-0x1.3cc8aap+2f, -0x1.131404p+4f},
      {-0x1p+3f, -0x1p+0f},       {0x1.3cc8aap+2f, -0x1.31405p+0f},
      {-0x1.ap+3f, 0.0f},         {0x1.3cc8aap+2f, 0x1.31405p+0f},
      {-0x1p+3f, 0x1p+0f},        {-0x1.3cc8aap+2f, 0x1.131404p+4f},
  };
  for (std::size_t k = 0; k < 8; ++k) {
    EXPECT_EQ(bits(X[k].real()), bits(want[k].real())) << "k=" << k << std::hexfloat << " " << X[k];
    EXPECT_EQ(bits(X[k].imag()), bits(want[k].imag())) << "k=" << k << std::hexfloat << " " << X[k];
  }
}

// The last stage's table of the largest transform, entry by entry, against
// cos and -sin called one at a time (through pointers, so the compiler
// cannot pair them into one sincos call as it may in the program).
TEST_F(TransformTest, TwiddleTableOfTheLargestTransform) {
#if defined(_WIN32)
  GTEST_SKIP() << "the C runtime's cosine and sine are not correctly rounded here";
#endif
  transform(std::vector<float>(kMaxSamples, 0.0f));
  double (*volatile cosine)(double) = std::cos;
  double (*volatile sine)(double) = std::sin;
  const double tpi = 2.0 * std::atan2(0.0, -1.0);
  for (std::uint32_t p = 0; p < kWorkEntries; ++p) {
    const double theta = (static_cast<double>(p) * tpi) / static_cast<double>(kMaxSamples);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(ws.work[p].re),
              std::bit_cast<std::uint32_t>(static_cast<float>(cosine(theta)))) << p;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(ws.work[p].im),
              std::bit_cast<std::uint32_t>(static_cast<float>(-sine(theta)))) << p;
  }
}

TEST_F(TransformTest, ImpulsesAndConstantsAreExact) {
  for (std::uint32_t m : {4u, 64u, 4096u, 262144u}) {
    std::vector<float> x(m, 0.0f);
    x[0] = 1.0f;
    auto first = transform(x);
    for (std::uint32_t k = 0; k < m; ++k) {
      ASSERT_EQ(first[k], std::complex<float>(1, 0)) << "m=" << m << " k=" << k;
    }

    x[0] = 0.0f;
    x[1] = 1.0f;
    auto second = transform(x);
    // X[k] is entry k of the last stage's table, X[k + m/2] its negative.
    for (std::uint32_t k = 0; k < m / 2; ++k) {
      ASSERT_EQ(bits(second[k].real()), bits(ws.work[k].re)) << "m=" << m << " k=" << k;
      ASSERT_EQ(bits(second[k].imag()), bits(ws.work[k].im)) << "m=" << m << " k=" << k;
      ASSERT_EQ(second[k + m / 2].real(), -ws.work[k].re) << "m=" << m << " k=" << k;
      ASSERT_EQ(second[k + m / 2].imag(), -ws.work[k].im) << "m=" << m << " k=" << k;
    }
    EXPECT_LT(second[1].imag(), 0.0f);

    auto constant = transform(std::vector<float>(m, 0.75f));
    EXPECT_EQ(constant[0], std::complex<float>(0.75f * static_cast<float>(m), 0));
    for (std::uint32_t k = 1; k < m; ++k) {
      ASSERT_EQ(constant[k], std::complex<float>(0, 0)) << "m=" << m << " k=" << k;
    }
  }
}

// Against a direct DFT in long double. Every stage of a radix-2 transform
// multiplies the norm by sqrt(2) and adds rounding errors of at most a few
// units of 2^-24 relative to it (the twiddle factor rounded once, the product
// rounded once, the sum rounded once), so the relative L2 error after
// log2(m) stages stays below 4 * log2(m) * 2^-24 with room to spare.
TEST_F(TransformTest, MatchesDirectTransformWithinSinglePrecision) {
  std::mt19937_64 rng(12345);
  std::normal_distribution<float> noise(0.0f, 3.0f);
  for (std::uint32_t m : {2u, 8u, 64u, 512u, 4096u}) {
    std::vector<float> x(m);
    for (auto& v : x) v = noise(rng);
    const auto got = transform(x);
    long double err2 = 0;
    long double ref2 = 0;
    const long double two_pi = 2 * std::acos(-1.0L);
    std::vector<std::complex<long double>> turn(m);
    for (std::uint32_t j = 0; j < m; ++j) {
      const long double a = two_pi * static_cast<long double>(j) / static_cast<long double>(m);
      turn[j] = {std::cos(a), -std::sin(a)};
    }
    for (std::uint32_t k = 0; k < m; ++k) {
      std::complex<long double> ref = 0;
      for (std::uint32_t n = 0; n < m; ++n) {
        ref += static_cast<long double>(x[n]) * turn[(std::uint64_t{k} * n) % m];
      }
      const std::complex<long double> g(static_cast<long double>(got[k].real()),
                                        static_cast<long double>(got[k].imag()));
      err2 += std::norm(g - ref);
      ref2 += std::norm(ref);
    }
    const double rel = static_cast<double>(std::sqrt(err2 / ref2));
    const double bound = 4.0 * std::log2(static_cast<double>(m)) * std::ldexp(1.0, -24);
    EXPECT_LT(rel, bound) << "m=" << m;
  }
}

TEST_F(TransformTest, CosineLandsInItsBin) {
  constexpr std::uint32_t m = 1024;
  constexpr std::uint32_t k0 = 37;
  std::vector<float> x(m);
  for (std::uint32_t n = 0; n < m; ++n) {
    x[n] = static_cast<float>(2.5 * std::cos(2.0 * std::numbers::pi * k0 * n / m));
  }
  const auto X = transform(x);
  EXPECT_NEAR(X[k0].real(), m * 2.5 / 2, 1e-2);
  EXPECT_NEAR(X[m - k0].real(), m * 2.5 / 2, 1e-2);
  EXPECT_NEAR(X[k0].imag(), 0.0, 1e-2);
  EXPECT_NEAR(std::abs(X[k0 + 1]), 0.0, 1e-2);
}

}  // namespace
