// Number conversions of every message and every output field.
//
// e-style ("%15.6e"): optional minus, one digit, '.', P digits, 'e', the
// exponent's sign and exactly three exponent digits (1.000000e+000).
// g-style ("%9.4g"): P significant digits; e-style with P-1 decimals when the
// decimal exponent X after rounding is < -4 or >= P, else fixed; trailing
// zeros and a bare point dropped; three exponent digits.
// Digits: the exact decimal expansion is rounded first to 17 significant
// digits, then to the printed ones, ties away from zero each time.
// Zero of either sign prints without a minus.
#pragma once

#include <cstddef>
#include <cstdint>

namespace numfmt {

// Longest field any conversion here produces (a %.*e of a double with P <= 17
// in a width <= 32, or a 64-bit integer).
constexpr std::size_t kMaxField = 48;

// Each writes the field, right-aligned and blank-padded to `width` (never
// cut), into out; returns its length. Requires 1 <= prec <= 17, width <= 32.
// The text does not depend on where it is written, so a field formatted once
// (a frequency shared by several files) may be copied instead of redone.
std::size_t fmt_e(char* out, double v, int width, int prec);
std::size_t fmt_g(char* out, double v, int width, int prec);
std::size_t fmt_ld(char* out, long v, int width);

// The first 18 significant digits of |v|'s exact decimal expansion, truncated,
// as an integer in [10^17, 10^18), and the decimal exponent of the first one:
// |v| = 0.digits... * 10^(exp10 + 1). Everything the conversions print is
// decided by these two numbers.
struct Lead18 {
  std::uint64_t digits;
  int exp10;
};

// The reference: big-number arithmetic on the exact expansion.
// Requires v finite and nonzero.
Lead18 lead18_exact(double v);

// The quick way (128-bit fixed point); returns false, leaving out alone, when
// v lies too near a digit boundary for it to be sure. When it returns true,
// out equals lead18_exact(v). Requires v finite and nonzero.
bool lead18_fast(double v, Lead18& out);

}  // namespace numfmt
