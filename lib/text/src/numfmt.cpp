#include "numfmt.h"
#include "numfmt_table.h"

#include <array>
#include <bit>
#include <cassert>
#include <cstring>

// Every conversion runs the same pipeline:
//   Step 1  not finite, or zero: fixed texts;
//   Step 2  the first 18 significant digits of the exact expansion, truncated,
//           and the decimal exponent (fast path, exact path as the fallback);
//   Step 3  round to 17 digits, ties away from zero;
//   Step 4  round to the printed digits, ties away from zero;
//   Step 5  e- or g-layout;
//   Step 6  right-align in the width.
// Only digit 18 of the expansion can move the 17-digit rounding (digit 18 >= 5
// rounds up; nothing further down can), which is why 18 truncated digits are
// all the later steps need.

namespace numfmt {
namespace {

__extension__ typedef unsigned __int128 u128;

constexpr std::uint64_t kPow10[20] = {
    1ULL,
    10ULL,
    100ULL,
    1000ULL,
    10000ULL,
    100000ULL,
    1000000ULL,
    10000000ULL,
    100000000ULL,
    1000000000ULL,
    10000000000ULL,
    100000000000ULL,
    1000000000000ULL,
    10000000000000ULL,
    100000000000000ULL,
    1000000000000000ULL,
    10000000000000000ULL,
    100000000000000000ULL,
    1000000000000000000ULL,
    10000000000000000000ULL,
};

// ---------------------------------------------------------------------------
// Decoding a double

struct Binary {
  std::uint64_t m;  // significand, nonzero
  int e;            // value = m * 2^e
};

// Returns |v| as m * 2^e with m the stored significand (hidden bit added).
// Requires v finite and nonzero.
Binary decode(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const std::uint64_t frac = bits & ((1ULL << 52) - 1);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  assert(biased != 0x7FF && (biased != 0 || frac != 0));
  if (biased == 0) return {frac, -1074};
  return {frac | (1ULL << 52), biased - 1075};
}

// ---------------------------------------------------------------------------
// Step 2, exact path: big numbers in base 10^9

constexpr std::uint32_t kBase = 1000000000U;
// 2^53 * 5^1074 (the longest expansion, smallest denormals) has 767 digits.
constexpr int kLimbs = 90;

struct Big {
  std::uint32_t limb[kLimbs];  // little-endian, base 10^9
  int n;                       // limbs in use; limb[n - 1] != 0
};

// Multiplies b by f; requires f < 2^32 and that the product fits in kLimbs.
void big_mul(Big& b, std::uint64_t f) {
  std::uint64_t carry = 0;
  for (int i = 0; i < b.n; ++i) {
    const std::uint64_t t = b.limb[i] * f + carry;  // < 10^9 * 2^32 + 2^32
    b.limb[i] = static_cast<std::uint32_t>(t % kBase);
    carry = t / kBase;
  }
  while (carry != 0) {
    assert(b.n < kLimbs);
    b.limb[b.n++] = static_cast<std::uint32_t>(carry % kBase);
    carry /= kBase;
  }
}

// Returns the number of decimal digits of t; requires 0 < t < 10^9.
int digits9(std::uint32_t t) {
  int d = 1;
  while (d < 9 && t >= kPow10[d]) ++d;
  return d;
}

// ---------------------------------------------------------------------------
// Step 2, fast path: 128-bit powers of ten (numfmt_table.h)

using table::kMinJ;
using table::kPow10x128;
using table::Pow10x128;

// Returns floor(e * log10(2)); requires -1074 <= e <= 1023 (the fast-path test
// runs every one of them).
constexpr int floor_log10_pow2(int e) {
  return static_cast<int>((static_cast<std::int64_t>(e) * 646456993LL) >> 31);
}

// Step 2: the fast path, or the exact one where the fast one cannot decide.
Lead18 lead18(double v) {
  Lead18 l;
  if (!lead18_fast(v, l)) l = lead18_exact(v);
  return l;
}

// ---------------------------------------------------------------------------
// Steps 3 and 4

struct Rounded {
  std::uint64_t digits;  // min(nd, 17) significant digits
  int exp10;
};

// Returns n rounded to the nearest multiple of D, ties away from zero,
// divided by D.
template <std::uint64_t D>
std::uint64_t round_div(std::uint64_t n) {
  return (n + D / 2) / D;
}

// Returns l rounded to 17 digits and then to nd digits (ties away from zero
// each time), with the exponent bumped when a carry adds a digit. Requires
// 1 <= nd <= 18; beyond 17 digits the expansion after Step 3 is zeros.
Rounded round_lead(Lead18 l, int nd) {
  // Step 3
  std::uint64_t n17 = round_div<10>(l.digits);
  int x = l.exp10;
  if (n17 == kPow10[17]) {
    n17 = kPow10[16];
    ++x;
  }
  if (nd >= 17) return {n17, x};
  // Step 4; the common precisions get divisions by constants.
  std::uint64_t q;
  switch (nd) {
    case 4: q = round_div<kPow10[13]>(n17); break;
    case 5: q = round_div<kPow10[12]>(n17); break;
    case 6: q = round_div<kPow10[11]>(n17); break;
    case 7: q = round_div<kPow10[10]>(n17); break;
    default: {
      const std::uint64_t d = kPow10[17 - nd];
      q = (n17 + d / 2) / d;
    }
  }
  if (q == kPow10[nd]) {
    q = kPow10[nd - 1];
    ++x;
  }
  return {q, x};
}

// ---------------------------------------------------------------------------
// Step 5

constexpr char kDigitPairs[] =
    "00010203040506070809"
    "10111213141516171819"
    "20212223242526272829"
    "30313233343536373839"
    "40414243444546474849"
    "50515253545556575859"
    "60616263646566676869"
    "70717273747576777879"
    "80818283848586878889"
    "90919293949596979899";

static_assert(std::endian::native == std::endian::little,
              "digits are assembled in a register, first digit in the low byte");

// Returns the 8 decimal digits of d as characters packed in a word, the first
// digit in the low byte (leading zeros kept). Requires d < 10^8.
inline std::uint64_t digits8(std::uint32_t d) {
  const std::uint32_t hi = d / 10000;
  const std::uint32_t lo = d % 10000;
  std::uint16_t pair[4];
  std::memcpy(&pair[0], kDigitPairs + 2 * (hi / 100), 2);
  std::memcpy(&pair[1], kDigitPairs + 2 * (hi % 100), 2);
  std::memcpy(&pair[2], kDigitPairs + 2 * (lo / 100), 2);
  std::memcpy(&pair[3], kDigitPairs + 2 * (lo % 100), 2);
  return std::uint64_t{pair[0]} | std::uint64_t{pair[1]} << 16 | std::uint64_t{pair[2]} << 32 |
         std::uint64_t{pair[3]} << 48;
}

// Writes the N low decimal digits of d (leading zeros kept) at out.
// Requires 1 <= N <= 17 and d < 10^N.
template <int N>
inline void put_digits(char* out, std::uint64_t d) {
  if constexpr (N <= 8) {
    // Built in a register and stored once: reading back many small stores
    // would stall.
    const std::uint64_t w = digits8(static_cast<std::uint32_t>(d)) >> (8 * (8 - N));
    std::memcpy(out, &w, N);
  } else {
    put_digits<N - 8>(out, d / 100000000);
    put_digits<8>(out + N - 8, d % 100000000);
  }
}

// Writes 'e', the exponent's sign and 3 exponent digits; returns 5.
// Requires -999 <= x <= 999.
int put_exp3(char* out, int x) {
  assert(x >= -999 && x <= 999);
  out[0] = 'e';
  out[1] = x < 0 ? '-' : '+';
  const unsigned a = static_cast<unsigned>(x < 0 ? -x : x);
  out[2] = static_cast<char>('0' + a / 100);
  out[3] = kDigitPairs[(a % 100) * 2];
  out[4] = kDigitPairs[(a % 100) * 2 + 1];
  return 5;
}

// Writes the nd significant digits of r (zeros past the 17th) at out; returns nd.
// Requires 1 <= nd <= 18.
int put_significand(char* out, const Rounded& r, int nd) {
  switch (nd) {
    case 1: put_digits<1>(out, r.digits); break;
    case 2: put_digits<2>(out, r.digits); break;
    case 3: put_digits<3>(out, r.digits); break;
    case 4: put_digits<4>(out, r.digits); break;
    case 5: put_digits<5>(out, r.digits); break;
    case 6: put_digits<6>(out, r.digits); break;
    case 7: put_digits<7>(out, r.digits); break;
    case 8: put_digits<8>(out, r.digits); break;
    case 9: put_digits<9>(out, r.digits); break;
    case 10: put_digits<10>(out, r.digits); break;
    case 11: put_digits<11>(out, r.digits); break;
    case 12: put_digits<12>(out, r.digits); break;
    case 13: put_digits<13>(out, r.digits); break;
    case 14: put_digits<14>(out, r.digits); break;
    case 15: put_digits<15>(out, r.digits); break;
    case 16: put_digits<16>(out, r.digits); break;
    default:
      assert(nd == 17 || nd == 18);
      put_digits<17>(out, r.digits);
      if (nd == 18) out[17] = '0';
  }
  return nd;
}

bool sign_bit(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return (bits >> 63) != 0;
}

// The text that stands in for the digits after "1." of a value that is not
// finite: "#INF", "#IND" (the default NaN of an invalid operation: sign set,
// quiet, zero payload) or "#QNAN" (every other NaN); requires v not finite.
const char* nonfinite_tag(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  if ((bits & ((1ULL << 52) - 1)) == 0) return "#INF";
  if (bits == 0xFFF8000000000000ULL) return "#IND";
  return "#QNAN";
}

bool finite(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return ((bits >> 52) & 0x7FF) != 0x7FF;
}

// Step 6 for a field whose length len is known in advance: blanks in front
// up to the width; returns where the body goes.
// Requires len >= 8 (the shortest e-style field).
char* lead_blanks(char* out, int len, int width) {
  assert(len >= 8);
  if (len >= width) return out;
  const int gap = width - len;
  // Eight blanks at once, the surplus overwritten by the field itself.
  if (gap <= 8) {
    std::memcpy(out, "        ", 8);
  } else {
    std::memset(out, ' ', static_cast<std::size_t>(gap));
  }
  return out + gap;
}

// Writes the e-style field of v with prec decimals, right-aligned in width;
// returns its length.
std::size_t e_field(char* out, double v, int width, int prec) {
  // Step 1. Values that are not finite read as "1." and a tag padded with
  // zeros to the precision, then "e+000": 1.#INF00e+000, -1.#IND00e+000,
  // 1.#QNAN0e+000 at precision 6. A precision shorter than the tag writes the
  // whole tag (1.#QNANe+000 at precision 1): the field is never cut.
  if (!finite(v)) {
    const char* tag = nonfinite_tag(v);
    const int tag_len = static_cast<int>(std::strlen(tag));
    const int len = (sign_bit(v) ? 1 : 0) + 2 + (tag_len > prec ? tag_len : prec) + 5;
    char* p = lead_blanks(out, len, width);
    if (sign_bit(v)) *p++ = '-';
    *p++ = '1';
    *p++ = '.';
    std::memcpy(p, tag, static_cast<std::size_t>(tag_len));
    p += tag_len;
    for (int i = tag_len; i < prec; ++i) *p++ = '0';
    p += put_exp3(p, 0);
    return static_cast<std::size_t>(p - out);
  }
  const bool neg = v < 0;
  char* p = lead_blanks(out, (neg ? 1 : 0) + prec + 7, width);
  if (v == 0.0) {
    *p++ = '0';
    *p++ = '.';
    std::memset(p, '0', static_cast<std::size_t>(prec));
    p += prec;
    p += put_exp3(p, 0);
    return static_cast<std::size_t>(p - out);
  }
  if (neg) *p++ = '-';
  // Steps 2 to 4
  const int nd = prec + 1;
  const Rounded r = round_lead(lead18(v), nd);
  // Step 5: the significand one place to the right, then its first digit
  // moved in front of the point.
  put_significand(p + 1, r, nd);
  p[0] = p[1];
  p[1] = '.';
  p += nd + 1;
  p += put_exp3(p, r.exp10);
  return static_cast<std::size_t>(p - out);
}

// Writes the g-style body (no padding) of v with prec significant digits;
// returns its length.
int g_body(char* out, double v, int prec) {
  char* p = out;
  // Step 1. g-style has no layout of its own for values that are not finite;
  // they take the e-style family without decimals or exponent: "1.#INF",
  // "-1.#INF", "-1.#IND", "1.#QNAN", "-1.#QNAN", whatever the precision.
  if (!finite(v)) {
    if (sign_bit(v)) *p++ = '-';
    *p++ = '1';
    *p++ = '.';
    const char* tag = nonfinite_tag(v);
    const std::size_t len = std::strlen(tag);
    std::memcpy(p, tag, len);
    p += len;
    return static_cast<int>(p - out);
  }
  if (v == 0.0) {
    *p++ = '0';
    return 1;
  }
  if (v < 0) *p++ = '-';
  // Steps 2 to 4
  const Rounded r = round_lead(lead18(v), prec);
  char digits[18];
  put_significand(digits, r, prec);
  int kept = prec;  // significant digits left once trailing zeros go
  while (kept > 1 && digits[kept - 1] == '0') --kept;
  const int x = r.exp10;
  // Step 5
  if (x < -4 || x >= prec) {
    *p++ = digits[0];
    if (kept > 1) {
      *p++ = '.';
      std::memcpy(p, digits + 1, static_cast<std::size_t>(kept - 1));
      p += kept - 1;
    }
    p += put_exp3(p, x);
  } else if (x >= 0) {
    std::memcpy(p, digits, static_cast<std::size_t>(x + 1));
    p += x + 1;
    if (kept > x + 1) {
      *p++ = '.';
      std::memcpy(p, digits + x + 1, static_cast<std::size_t>(kept - x - 1));
      p += kept - x - 1;
    }
  } else {
    *p++ = '0';
    *p++ = '.';
    for (int i = 0; i < -x - 1; ++i) *p++ = '0';
    std::memcpy(p, digits, static_cast<std::size_t>(kept));
    p += kept;
  }
  return static_cast<int>(p - out);
}

// Step 6: moves the body of length len (already at out) right so that it ends
// at column width, blanks in front; returns the field's length.
std::size_t pad(char* out, int len, int width) {
  if (len >= width) return static_cast<std::size_t>(len);
  const int gap = width - len;
  std::memmove(out + gap, out, static_cast<std::size_t>(len));
  std::memset(out, ' ', static_cast<std::size_t>(gap));
  return static_cast<std::size_t>(width);
}

}  // namespace

// Step 2, the reference: |v| = m * 2^e written out in full, then its first 18
// digits read off the top.
Lead18 lead18_exact(double v) {
  const Binary x = decode(v);
  Big b{};
  b.limb[0] = static_cast<std::uint32_t>(x.m % kBase);
  b.limb[1] = static_cast<std::uint32_t>(x.m / kBase);
  b.n = b.limb[1] != 0 ? 2 : 1;
  int shift10 = 0;  // value = b * 10^shift10
  if (x.e > 0) {
    for (int left = x.e; left > 0; left -= 32) big_mul(b, 1ULL << (left < 32 ? left : 32));
  } else if (x.e < 0) {
    // m * 2^e = m * 5^-e * 10^e
    constexpr std::uint64_t kPow5_13 = 1220703125ULL;  // 5^13 < 2^32
    int left = -x.e;
    for (; left >= 13; left -= 13) big_mul(b, kPow5_13);
    std::uint64_t f = 1;
    for (; left > 0; --left) f *= 5;
    big_mul(b, f);
    shift10 = x.e;
  }

  const int top_digits = digits9(b.limb[b.n - 1]);
  const int ndigits = 9 * (b.n - 1) + top_digits;
  // Gather digits from the top limb down until 18 are in hand, dropping the rest.
  std::uint64_t acc = b.limb[b.n - 1];
  int have = top_digits;
  for (int i = b.n - 2; have < 18; --i) {
    const std::uint32_t limb = i >= 0 ? b.limb[i] : 0;
    const int take = 18 - have < 9 ? 18 - have : 9;
    acc = acc * kPow10[take] + limb / kPow10[9 - take];
    have += take;
  }
  return {acc, ndigits - 1 + shift10};
}

// Step 2, fast path: |v| times a 128-bit power of ten from the table.
bool lead18_fast(double v, Lead18& out) {
  const Binary x = decode(v);
  const int lz = __builtin_clzll(x.m);
  const std::uint64_t m = x.m << lz;  // 2^63 <= m < 2^64
  const int be = x.e - lz;
  // 2^E <= |v| < 2^(E+1), 10^k <= 2^E < 10^(k+1): y = |v| * 10^(17-k) lies in
  // [10^17, 2 * 10^18), and its integer part holds the 18 digits wanted (or
  // 19, one too many).
  const int k = floor_log10_pow2(be + 63);
  const Pow10x128& p = kPow10x128[static_cast<std::size_t>(17 - k - kMinJ)];
  const u128 a = static_cast<u128>(m) * p.lo;
  const u128 b = static_cast<u128>(m) * p.hi;
  const std::uint64_t a1 = static_cast<std::uint64_t>(a >> 64);
  const std::uint64_t w1 = static_cast<std::uint64_t>(b) + a1;
  const std::uint64_t w2 = static_cast<std::uint64_t>(b >> 64) + (w1 < a1 ? 1 : 0);
  // Pi = m * c = w2:w1:w0 and y = (Pi + m * delta) / 2^s with 0 <= delta < 1,
  // so Pi / 2^s <= y < (Pi + 2^64) / 2^s; m * c is 2^190..2^192 and y is
  // 2^56..2^61, so s - 128 is 2..7 and the integer part is w2's top bits.
  const int s = -(be + p.q);
  assert(s - 128 >= 2 && s - 128 <= 7);
  const int sh = s - 128;
  const std::uint64_t frac_mask = (1ULL << sh) - 1;
  // The integer part is floor(Pi / 2^s) unless the missing m * delta could
  // carry into it: the fraction's bits at and above 2^64 all ones.
  if ((w2 & frac_mask) == frac_mask && w1 == ~0ULL) return false;
  const std::uint64_t y = w2 >> sh;
  if (y < kPow10[17]) return false;  // not reached: k is never too large
  if (y >= kPow10[18]) {
    out = {y / 10, k + 1};
  } else {
    out = {y, k};
  }
  return true;
}

std::size_t fmt_e(char* out, double v, int width, int prec) {
  assert(prec >= 1 && prec <= 17 && width >= 0 && width <= 32);
  return e_field(out, v, width, prec);
}

std::size_t fmt_g(char* out, double v, int width, int prec) {
  assert(prec >= 1 && prec <= 17 && width >= 0 && width <= 32);
  return pad(out, g_body(out, v, prec), width);
}

std::size_t fmt_ld(char* out, long v, int width) {
  assert(width >= 0 && width <= 32);
  // Through the unsigned magnitude, so that the most negative long works.
  unsigned long a = v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
  char tmp[24];
  int n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + a % 10);
    a /= 10;
  } while (a != 0);
  int len = 0;
  if (v < 0) out[len++] = '-';
  while (n > 0) out[len++] = tmp[--n];
  return pad(out, len, width);
}

}  // namespace numfmt
