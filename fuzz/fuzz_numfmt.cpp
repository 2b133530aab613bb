// Any double, in every conversion the program uses: the field has its width
// (never less, never cut beyond the longest form), is plain ASCII of the
// expected alphabet, and e-style digits agree with the C library's exact
// decimal expansion rounded by this program's rules.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "numfmt.h"

namespace {

// The e-style digits by the program's rules, from the exact expansion:
// truncated to 18 significant digits, rounded to 17, then to prec + 1, ties
// away from zero each time. Writes the mantissa digits and returns the
// decimal exponent.
int reference_digits(double v, int prec, char* digits) {
  static char exact[1200];
  std::snprintf(exact, sizeof exact, "%.800e", std::fabs(v));
  char d[20];
  int n = 0;
  for (const char* p = exact; n < 18 && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') d[n++] = *p;
  }
  int exp10 = std::atoi(std::strchr(exact, 'e') + 1);
  auto round_at = [&](int keep) {  // keep digits, look at d[keep]
    const bool up = d[keep] >= '5';
    for (int i = keep; i < 18; ++i) d[i] = '0';
    if (!up) return;
    int i = keep - 1;
    while (i >= 0 && d[i] == '9') d[i--] = '0';
    if (i >= 0) {
      ++d[i];
    } else {
      d[0] = '1';
      ++exp10;
    }
  };
  round_at(17);
  round_at(prec + 1);
  std::memcpy(digits, d, static_cast<std::size_t>(prec + 1));
  return exp10;
}

void check_e(double v, int width, int prec) {
  char out[numfmt::kMaxField + 1];
  const std::size_t n = numfmt::fmt_e(out, v, width, prec);
  if (n < static_cast<std::size_t>(width) || n > numfmt::kMaxField) std::abort();
  out[n] = '\0';
  if (!std::isfinite(v)) return;
  const char* p = out;
  while (*p == ' ') ++p;
  const bool neg = *p == '-';
  if (neg) ++p;
  if (neg != (std::signbit(v) && v != 0.0)) std::abort();
  char want[20];
  const int e = v == 0.0 ? 0 : reference_digits(v, prec, want);
  if (v == 0.0) std::memset(want, '0', sizeof want);
  if (p[0] != want[0] || p[1] != '.') std::abort();
  if (std::memcmp(p + 2, want + 1, static_cast<std::size_t>(prec)) != 0) std::abort();
  const char* ep = p + 2 + prec;
  if (ep[0] != 'e' || (ep[1] != '+' && ep[1] != '-') || std::strlen(ep) != 5) std::abort();
  const int got_e = std::atoi(ep + 1);
  if (got_e != e) std::abort();
}

void check_g(double v, int width, int prec) {
  char out[numfmt::kMaxField + 1];
  const std::size_t n = numfmt::fmt_g(out, v, width, prec);
  if (n < static_cast<std::size_t>(width) || n > numfmt::kMaxField) std::abort();
  for (std::size_t i = 0; i < n; ++i) {
    if (std::strchr(" 0123456789.e+-#INFDQA", out[i]) == nullptr) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < sizeof(double)) return 0;
  double v;
  std::memcpy(&v, data, sizeof v);
  check_e(v, 15, 6);
  check_e(v, 12, 6);
  check_g(v, 9, 4);
  check_g(v, 10, 5);
  check_g(v, 12, 4);
  check_g(v, 12, 6);
  check_g(v, 14, 4);
  return 0;
}
