// The powers of ten of the conversions' fast path, to 128 bits, built by the
// compiler from exact big-number arithmetic: 10^j for j = kMinJ .. kMaxJ.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace numfmt::table {

// 10^j ~ c * 2^q with 2^127 <= c < 2^128 and c <= 10^j / 2^q < c + 1.
struct Pow10x128 {
  std::uint64_t hi, lo;
  int q;
};

// The scale factors needed: 10^(17 - k) for k = floor(log10 |v|) from -324 to 308.
inline constexpr int kMinJ = -291;
inline constexpr int kMaxJ = 341;
inline constexpr int kTableSize = kMaxJ - kMinJ + 1;

// A binary big number for building the table: little-endian 32-bit limbs.
constexpr int kGenLimbs = 28;  // 5^341 < 2^793; 2^832 / 5^291 needs 832 bits
struct GenBig {
  std::uint32_t limb[kGenLimbs] = {};
};

constexpr int gen_bitlength(const GenBig& b) {
  for (int i = kGenLimbs - 1; i >= 0; --i) {
    if (b.limb[i] != 0) {
      int n = 32;
      while ((b.limb[i] >> (n - 1)) == 0) --n;
      return 32 * i + n;
    }
  }
  return 0;
}

// Returns bits [pos, pos + 64) of b (bits below 0 read as zero).
constexpr std::uint64_t gen_bits64(const GenBig& b, int pos) {
  std::uint64_t r = 0;
  for (int i = 63; i >= 0; --i) {
    const int p = pos + i;
    const std::uint64_t bit = p < 0 ? 0 : (b.limb[p / 32] >> (p % 32)) & 1U;
    r = (r << 1) | bit;
  }
  return r;
}

// Returns the top 128 bits of b, with the power of two they stand for:
// b ~ c * 2^shift, c <= b / 2^shift < c + 1.
constexpr Pow10x128 gen_top128(const GenBig& b) {
  const int len = gen_bitlength(b);
  return {gen_bits64(b, len - 64), gen_bits64(b, len - 128), len - 128};
}

constexpr std::array<Pow10x128, kTableSize> make_pow10_table() {
  std::array<Pow10x128, kTableSize> t{};
  // 10^j = 5^j * 2^j: the top bits of 5^j are exact.
  GenBig p5;
  p5.limb[0] = 1;
  for (int j = 0; j <= kMaxJ; ++j) {
    Pow10x128 e = gen_top128(p5);
    e.q += j;
    t[static_cast<std::size_t>(j - kMinJ)] = e;
    std::uint64_t carry = 0;
    for (auto& l : p5.limb) {
      const std::uint64_t x = std::uint64_t{l} * 5 + carry;
      l = static_cast<std::uint32_t>(x);
      carry = x >> 32;
    }
  }
  // 10^-n = 2^-n * 5^-n, with r = floor(2^832 / 5^n): repeated floor division
  // by 5 is exact, and so is taking its top bits.
  GenBig r;
  r.limb[26] = 1;
  for (int n = 1; n <= -kMinJ; ++n) {
    std::uint64_t rem = 0;
    for (int i = kGenLimbs - 1; i >= 0; --i) {
      const std::uint64_t x = (rem << 32) | r.limb[i];
      r.limb[i] = static_cast<std::uint32_t>(x / 5);
      rem = x % 5;
    }
    Pow10x128 e = gen_top128(r);
    e.q -= 832 + n;
    t[static_cast<std::size_t>(-n - kMinJ)] = e;
  }
  return t;
}

inline constexpr std::array<Pow10x128, kTableSize> kPow10x128 = make_pow10_table();

static_assert(kPow10x128[static_cast<std::size_t>(0 - kMinJ)].hi == 1ULL << 63 &&
              kPow10x128[static_cast<std::size_t>(0 - kMinJ)].q == -127);
static_assert(kPow10x128[static_cast<std::size_t>(1 - kMinJ)].hi == 10ULL << 60 &&
              kPow10x128[static_cast<std::size_t>(1 - kMinJ)].q == -124);

}  // namespace numfmt::table
