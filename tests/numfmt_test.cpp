#include "numfmt.h"
#include "numfmt_table.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "testutil.h"

namespace {

// Sanitizer and unoptimised builds run the sweeps with fewer values.
#if defined(QUARN_SANITIZED) || !defined(NDEBUG)
constexpr int kSweepScale = 1;
#else
constexpr int kSweepScale = 10;
#endif

double from_bits(std::uint64_t b) {
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

std::string hex(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%a", v);
  return buf;
}

// Runs one of "%W.Pe", "%W.Pg", "%Wld" (W may be left out) on v.
std::string run(const char* fmt, double v) {
  const char* p = fmt + 1;
  int width = 0;
  while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
  int prec = 0;
  if (*p == '.') {
    ++p;
    while (*p >= '0' && *p <= '9') prec = prec * 10 + (*p++ - '0');
  }
  char out[numfmt::kMaxField];
  std::memset(out, '@', sizeof out);
  std::size_t n = 0;
  if (*p == 'e') {
    n = numfmt::fmt_e(out, v, width, prec);
  } else if (*p == 'g') {
    n = numfmt::fmt_g(out, v, width, prec);
  } else {
    n = numfmt::fmt_ld(out, static_cast<long>(v), width);
  }
  return std::string(out, n);
}

struct FmtCase {
  double v;
  const char* fmt;
  const char* expected;
};

void check(const FmtCase* cases, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const FmtCase& c = cases[i];
    EXPECT_EQ(run(c.fmt, c.v), c.expected) << "value " << hex(c.v) << " format " << c.fmt;
  }
}

#define CHECK_CASES(table) check(table, sizeof(table) / sizeof(table[0]))

TEST(Numfmt, ThreeDigitExponent) {
  const FmtCase cases[] = {
      {1.0,          "%15.6e", "  1.000000e+000"},
      {0.512,        "%15.6e", "  5.120000e-001"},
      {-1.0 / 3.0,   "%15.6e", " -3.333333e-001"},
      {12.0,         "%15.6e", "  1.200000e+001"},
      {1e100,        "%15.6e", "  1.000000e+100"},
      {1e-100,       "%15.6e", "  1.000000e-100"},
      {0.00001234,   "%12.4g", "  1.234e-005"},
      {1.5e300,      "%10.5g", "  1.5e+300"},
  };
  CHECK_CASES(cases);
}

TEST(Numfmt, TiesAwayFromZero) {
  const FmtCase cases[] = {
      {0x1p-11,      "%15.6e", "  4.882813e-004"},  // 0.00048828125 exactly
      {-0x1p-11,     "%15.6e", " -4.882813e-004"},
      {1234568.5,    "%15.6e", "  1.234569e+006"},
      {-1234568.5,   "%15.6e", " -1.234569e+006"},
      {1234.5,       "%9.4g",  "     1235"},
      {1000.5,       "%9.4g",  "     1001"},
      {0.125,        "%9.2g",  "     0.13"},
      {2.5,          "%9.1g",  "        3"},
      {0.375,        "%12.1e", "    3.8e-001"},
      // 1049 * 2^-20 = 0.00100040435791015625: an 18-digit tie at 17 digits.
      {0x419p-20,    "%24.16e", " 1.0004043579101563e-003"},
      // 0.1 = 0.1000000000000000055511...: digit 18 is 5.
      {0.1,          "%24.17g", "     0.10000000000000001"},
  };
  CHECK_CASES(cases);
}

TEST(Numfmt, DoubleRounding) {
  // Just below a 7-digit tie, but the 17-digit rounding lands on the tie,
  // which then rounds up.
  const FmtCase cases[] = {
      // 2.2222224999999999|8948...
      {0x1.1c71c970f7b9ep+1,  "%15.6e", "  2.222223e+000"},
      {-0x1.1c71c970f7b9ep+1, "%15.6e", " -2.222223e+000"},
      // 1.2345674999999999|5313...e-3: digit 18 exactly 5
      {0x1.43a26c2618ee6p-10, "%15.6e", "  1.234568e-003"},
      // 3.1415924999999997|8797...: the 17-digit step stays below the tie
      {0x1.921fb3fa6defcp+1,  "%15.6e", "  3.141592e+000"},
  };
  CHECK_CASES(cases);
}

TEST(Numfmt, Carrying) {
  const FmtCase cases[] = {
      {9.9999996,       "%15.6e", "  1.000000e+001"},
      {-9.9999996,      "%15.6e", " -1.000000e+001"},
      {9999.5,          "%9.4g",  "   1e+004"},  // the carry makes X == P
      {999999.5,        "%12.6g", "      1e+006"},
      {9.5,             "%9.1g",  "   1e+001"},
      {0.9999999999,    "%12.4g", "           1"},
      {0.000099996,     "%12.4g", "      0.0001"},  // the carry makes X == -4
      {0x1.fffffffffffffp+1023, "%12.4g", "  1.798e+308"},
  };
  CHECK_CASES(cases);
}

TEST(Numfmt, GStyleSwitch) {
  const FmtCase cases[] = {
      {0.00001234,  "%12.4g", "  1.234e-005"},  // X = -5
      {0.0001234,   "%12.4g", "   0.0001234"},  // X = -4
      {1234.0,      "%12.4g", "        1234"},  // X = P - 1
      {12340.0,     "%12.4g", "  1.234e+004"},  // X = P
      {99999.0,     "%10.5g", "     99999"},
      {123456.0,    "%12.6g", "      123456"},
      {1234567.0,   "%14.4g", "    1.235e+006"},
      {0.5,         "%9.1g",  "      0.5"},
      {50.0,        "%9.1g",  "   5e+001"},
  };
  CHECK_CASES(cases);
}

TEST(Numfmt, TrailingZerosDropped) {
  const FmtCase cases[] = {
      {0.512,    "%12.4g", "       0.512"},
      {4.0,      "%12.4g", "           4"},
      {100.0,    "%12.4g", "         100"},
      {1.5e-5,   "%12.4g", "    1.5e-005"},
      {2e10,     "%12.4g", "      2e+010"},
      {0.1,      "%14.4g", "           0.1"},
      {1.0,      "%10.5g", "         1"},
      {-20.5,    "%9.4g",  "    -20.5"},
      {1.0,      "%15.6e", "  1.000000e+000"},  // not in e-style
  };
  CHECK_CASES(cases);
}

TEST(Numfmt, Zero) {
  const FmtCase cases[] = {
      {0.0,  "%15.6e", "  0.000000e+000"},
      {-0.0, "%15.6e", "  0.000000e+000"},
      {-0.0, "%12.6e", "0.000000e+000"},
      {0.0,  "%12.4g", "           0"},
      {-0.0, "%12.4g", "           0"},
      {-0.0, "%.2e",   "0.00e+000"},
  };
  CHECK_CASES(cases);
}

TEST(Numfmt, NonFinite) {
  const double inf = from_bits(0x7FF0000000000000ULL);
  const double ind = from_bits(0xFFF8000000000000ULL);  // default NaN of 0 * inf
  const double qnan = from_bits(0x7FF8000000000000ULL);
  const double neg_qnan = from_bits(0xFFF8000000000001ULL);
  const double snan = from_bits(0x7FF0000000000001ULL);
  const FmtCase cases[] = {
      {inf,      "%15.6e", "  1.#INF00e+000"},
      {-inf,     "%15.6e", " -1.#INF00e+000"},
      {ind,      "%15.6e", " -1.#IND00e+000"},
      {qnan,     "%15.6e", "  1.#QNAN0e+000"},
      {neg_qnan, "%15.6e", " -1.#QNAN0e+000"},
      {snan,     "%15.6e", "  1.#QNAN0e+000"},
      {inf,      "%12.6e", "1.#INF00e+000"},
      {-inf,     "%12.6e", "-1.#INF00e+000"},
      // other precisions: zeros to the precision, the tag never cut
      {inf,      "%15.8e", "1.#INF0000e+000"},
      {inf,      "%12.2e", " 1.#INFe+000"},
      {qnan,     "%.1e",   "1.#QNANe+000"},
      // g-style: the same family, no exponent
      {inf,      "%12.4g", "      1.#INF"},
      {-inf,     "%12.4g", "     -1.#INF"},
      {ind,      "%12.4g", "     -1.#IND"},
      {qnan,     "%12.4g", "     1.#QNAN"},
      {neg_qnan, "%12.4g", "    -1.#QNAN"},
      {inf,      "%.1g",   "1.#INF"},
  };
  CHECK_CASES(cases);
}

TEST(Numfmt, Extremes) {
  const FmtCase cases[] = {
      {DBL_MAX,                 "%15.6e",  "  1.797693e+308"},
      {-DBL_MAX,                "%24.16e", "-1.7976931348623157e+308"},
      {DBL_MIN,                 "%15.6e",  "  2.225074e-308"},
      {DBL_MIN,                 "%24.16e", " 2.2250738585072014e-308"},  // digit 18 is 8
      {0x1p-1074,               "%15.6e",  "  4.940656e-324"},
      {0x1p-1074,               "%24.16e", " 4.9406564584124654e-324"},
      {0x1p-1074,               "%12.4g",  "  4.941e-324"},
      {0x0.fffffffffffffp-1022, "%15.6e",  "  2.225074e-308"},  // largest denormal
      {0x0.0000000000001p-1022 * 3, "%15.6e", "  1.482197e-323"},
      {0x1p+1023,               "%15.6e",  "  8.988466e+307"},
      {DBL_MAX,                 "%.17e",   "1.79769313486231570e+308"},  // past 17 digits: zeros
  };
  CHECK_CASES(cases);
}

TEST(Numfmt, Width) {
  const FmtCase cases[] = {
      {12.0,         "%12.6e", "1.200000e+001"},  // never cut
      {-12.0,        "%12.6e", "-1.200000e+001"},
      {12.0,         "%.6e",   "1.200000e+001"},
      {1.0,          "%32.6e", "                   1.000000e+000"},
      {-1.0,         "%32.6g", "                              -1"},
      {123456789.0,  "%9.4g",  "1.235e+008"},
      {0.5,          "%1.4g",  "0.5"},
      {-42.0,        "%6ld",   "   -42"},
      {42.0,         "%ld",    "42"},
      {0.0,          "%3ld",   "  0"},
  };
  CHECK_CASES(cases);
  char out[numfmt::kMaxField];
  // long is 64 bits on Linux, 32 on Windows.
  const bool wide = sizeof(long) == 8;
  EXPECT_EQ(std::string(out, numfmt::fmt_ld(out, LONG_MIN, 0)),
            wide ? "-9223372036854775808" : "-2147483648");
  EXPECT_EQ(std::string(out, numfmt::fmt_ld(out, LONG_MAX, 20)),
            wide ? " 9223372036854775807" : "          2147483647");
}

// ---------------------------------------------------------------------------
// Against a reference built here from the C library's exact expansion
// (glibc prints every digit when asked for enough of them), rounded by the
// rules above with plain string arithmetic.

struct Expansion {
  std::string digits;  // significant digits, at least 18
  int exp10;
};

Expansion expansion(double v) {
  static char buf[1024];
  std::snprintf(buf, sizeof buf, "%.800e", std::fabs(v));
  Expansion x;
  for (const char* p = buf; *p != 'e'; ++p) {
    if (*p != '.') x.digits += *p;
  }
  x.exp10 = std::atoi(std::strchr(buf, 'e') + 1);
  return x;
}

// Rounds the digit string to n digits, ties away from zero; a carry out of
// the first digit bumps the exponent.
void round_to(Expansion& x, std::size_t n) {
  const bool up = x.digits[n] >= '5';
  x.digits.resize(n);
  if (!up) return;
  std::size_t i = n;
  while (i > 0 && x.digits[i - 1] == '9') x.digits[--i] = '0';
  if (i == 0) {
    x.digits.insert(x.digits.begin(), '1');
    x.digits.pop_back();
    ++x.exp10;
  } else {
    ++x.digits[i - 1];
  }
}

std::string exp3(int x) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "e%c%03d", x < 0 ? '-' : '+', std::abs(x));
  return buf;
}

std::string pad(std::string s, int width) {
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
  return s;
}

// The reference field of finite, nonzero v.
std::string reference(const Expansion& exact, bool neg, char style, int width, int prec) {
  Expansion x = exact;
  round_to(x, 17);
  x.digits.append(20, '0');
  const std::size_t nd = static_cast<std::size_t>(style == 'e' ? prec + 1 : prec);
  round_to(x, nd);
  std::string s = neg ? "-" : "";
  if (style == 'e') {
    s += x.digits.substr(0, 1) + "." + x.digits.substr(1) + exp3(x.exp10);
    return pad(s, width);
  }
  std::string d = x.digits;
  while (d.size() > 1 && d.back() == '0') d.pop_back();
  if (x.exp10 < -4 || x.exp10 >= prec) {
    s += d.substr(0, 1) + (d.size() > 1 ? "." + d.substr(1) : "") + exp3(x.exp10);
  } else if (x.exp10 >= 0) {
    const std::size_t ip = static_cast<std::size_t>(x.exp10) + 1;
    if (d.size() < ip) d.append(ip - d.size(), '0');
    s += d.substr(0, ip) + (d.size() > ip ? "." + d.substr(ip) : "");
  } else {
    s += "0." + std::string(static_cast<std::size_t>(-x.exp10 - 1), '0') + d;
  }
  return pad(s, width);
}

// A double near a decimal tie: ndigits random digits then a 5 (the tie at
// ndigits digits), read by strtod, nudged by -2..2 units in the last place.
double near_tie(std::mt19937_64& rng, int ndigits, int min_exp, int max_exp) {
  std::string s = std::to_string(1 + rng() % 9) + ".";
  for (int i = 1; i < ndigits; ++i) s += static_cast<char>('0' + rng() % 10);
  s += '5';
  const int span = max_exp - min_exp + 1;
  s += "e" + std::to_string(min_exp + static_cast<int>(rng() % static_cast<unsigned>(span)));
  double v = std::strtod(s.c_str(), nullptr);
  const int nudge = static_cast<int>(rng() % 5) - 2;
  for (int i = 0; i < nudge; ++i) v = std::nextafter(v, HUGE_VAL);
  for (int i = 0; i > nudge; --i) v = std::nextafter(v, 0.0);
  return v;
}

// Random and adversarial values, all finite and nonzero.
std::vector<double> sweep_values(int n_random) {
  std::mt19937_64 rng(20240517);
  std::vector<double> vs;
  for (int e = -1074; e <= 1023; e += 7) vs.push_back(std::ldexp(1.0, e));
  vs.insert(vs.end(), {DBL_MAX, std::nextafter(DBL_MAX, 0.0), DBL_MIN, std::nextafter(DBL_MIN, 0.0),
                       0x1p-1074, 0x1p-1073, 1.0, std::nextafter(1.0, 0.0), 0.1, 1e23, 5e-324});
  for (int i = 0; i < n_random; ++i) {
    std::uint64_t bits = rng();
    switch (i % 6) {
      case 0: bits &= 0x000FFFFFFFFFFFFFULL; break;  // denormals
      case 1: bits = (bits & 0x800FFFFFFFFFFFFFULL) | 0x3F00000000000000ULL; break;  // near 1
      default: break;
    }
    double v = from_bits(bits);
    if (i % 6 == 2) v = near_tie(rng, 7, -30, 30);
    if (i % 6 == 3) v = near_tie(rng, 17, -300, 300);
    if (i % 6 == 4) v = near_tie(rng, 4 + static_cast<int>(rng() % 13), -320, 305);
    if (!std::isfinite(v) || v == 0.0) continue;
    vs.push_back(rng() % 2 != 0 ? -v : v);
  }
  return vs;
}

TEST(Numfmt, MatchesExactExpansion) {
  std::mt19937_64 rng(7);
  int failures = 0;
  for (const double v : sweep_values(8000 * kSweepScale)) {
    const Expansion x = expansion(v);
    const int ep = 1 + static_cast<int>(rng() % 17);
    const int gp = 1 + static_cast<int>(rng() % 17);
    char e_fmt[16], g_fmt[16];
    std::snprintf(e_fmt, sizeof e_fmt, "%%.%de", ep);
    std::snprintf(g_fmt, sizeof g_fmt, "%%.%dg", gp);
    const struct {
      const char* fmt;
      char style;
      int width, prec;
    } fmts[] = {{"%15.6e", 'e', 15, 6}, {"%12.4g", 'g', 12, 4}, {"%10.5g", 'g', 10, 5},
                {e_fmt, 'e', 0, ep},   {g_fmt, 'g', 0, gp}};
    for (const auto& f : fmts) {
      const std::string want = reference(x, v < 0, f.style, f.width, f.prec);
      const std::string got = run(f.fmt, v);
      if (got != want && ++failures <= 20) {
        ADD_FAILURE() << "value " << hex(v) << " format " << f.fmt << "\n  got  " << got
                      << "\n  want " << want;
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

// ---------------------------------------------------------------------------
// The fast path must agree with the exact one whenever it answers.

TEST(Numfmt, FastPathMatchesExact) {
  std::mt19937_64 rng(99);
  long fallbacks = 0;
  int failures = 0;
  auto compare = [&](double v) {
    if (!std::isfinite(v) || v == 0.0) return;
    numfmt::Lead18 fast{0, 0};
    if (!numfmt::lead18_fast(v, fast)) {
      ++fallbacks;
      return;
    }
    const numfmt::Lead18 exact = numfmt::lead18_exact(v);
    if ((fast.digits != exact.digits || fast.exp10 != exact.exp10) && ++failures <= 20) {
      ADD_FAILURE() << "value " << hex(v) << ": fast " << fast.digits << "e" << fast.exp10
                    << ", exact " << exact.digits << "e" << exact.exp10;
    }
  };
  // Every binary exponent, each scale factor of the table: powers of two
  // never need the fallback.
  for (int e = -1074; e <= 1023; ++e) {
    const double p = std::ldexp(1.0, e);
    numfmt::Lead18 l{0, 0};
    EXPECT_TRUE(numfmt::lead18_fast(p, l)) << "value " << hex(p);
    compare(p);
    compare(std::nextafter(p, 0.0));
    compare(std::nextafter(p, HUGE_VAL));
  }
  // Powers of ten and their neighbours, where an exact result sits on a
  // digit boundary.
  for (int e = -323; e <= 308; ++e) {
    const double p = std::strtod(("1e" + std::to_string(e)).c_str(), nullptr);
    compare(p);
    compare(std::nextafter(p, 0.0));
    compare(std::nextafter(p, HUGE_VAL));
  }
  const long n = 100000L * kSweepScale;
  for (long i = 0; i < n; ++i) {
    switch (i % 4) {
      case 0: compare(near_tie(rng, 7, -320, 305)); break;
      case 1: compare(near_tie(rng, 17, -320, 305)); break;
      case 2: compare(near_tie(rng, 1 + static_cast<int>(rng() % 18), -320, 305)); break;
      default: compare(from_bits(rng() & 0x7FFFFFFFFFFFFFFFULL));
    }
  }
  EXPECT_EQ(failures, 0);
  // The fallback is for the rare value on a boundary, not a habit.
  EXPECT_LT(fallbacks, n / 100) << fallbacks << " fallbacks";
}

// The compiler-built table of powers of ten, recomputed with Python's exact
// integers and fractions: each entry is the top 128 bits of 10^j, truncated,
// with its power of two, for every j the fast path can ask for.
TEST(NumfmtTable, MatchesPowersOfTenRecomputed) {
  using numfmt::table::kPow10x128;
  using numfmt::table::kMinJ;
  using numfmt::table::kMaxJ;
  // |v| from 2^-1074 (10^-324) to below 2^1024 (10^308) is scaled by 10^(17 - k).
  EXPECT_EQ(kMinJ, 17 - 308);
  EXPECT_EQ(kMaxJ, 17 + 324);
  std::string rows;
  for (int j = kMinJ; j <= kMaxJ; ++j) {
    const auto& e = kPow10x128[static_cast<std::size_t>(j - kMinJ)];
    rows += std::to_string(j) + " " + std::to_string(e.hi) + " " + std::to_string(e.lo) + " " +
            std::to_string(e.q) + "\n";
  }
  testutil::TempDir dir;
  dir.write("table.txt", rows);
  dir.write("check.py",
            "import sys\n"
            "from fractions import Fraction\n"
            "bad = 0\n"
            "for row in open(sys.argv[1]):\n"
            "    j, hi, lo, q = map(int, row.split())\n"
            "    c = (hi << 64) | lo\n"
            "    x = Fraction(10) ** j / Fraction(2) ** q\n"
            "    if not (2**127 <= c < 2**128 and c <= x < c + 1):\n"
            "        print('wrong entry for 10^%d' % j)\n"
            "        bad += 1\n"
            "sys.exit(1 if bad else 0)\n");
  const auto r = testutil::run_program({"/usr/bin/python3", dir.at("check.py"), dir.at("table.txt")},
                                       dir.path(), "");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

}  // namespace
