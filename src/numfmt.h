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

namespace numfmt {

// Longest field any conversion here produces (a %.*e of a double with P <= 17
// in a width <= 32, or a 64-bit integer).
constexpr std::size_t kMaxField = 48;

// Each writes the field, right-aligned and blank-padded to `width` (never
// cut), into out; returns its length. Requires 1 <= prec <= 17, width <= 32.
std::size_t fmt_e(char* out, double v, int width, int prec);
std::size_t fmt_g(char* out, double v, int width, int prec);
std::size_t fmt_ld(char* out, long v, int width);

}  // namespace numfmt
