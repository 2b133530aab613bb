/*
 * Tests numscan's decimal-to-binary conversion two ways: `scan` converts a whole text at once, and
 * a `Scanner` is fed one character at a time and then asked to `finish`. Both must report the same
 * status, stop at the same character and give the same value. The tables cover syntax (the longest
 * prefix that forms a number), correct rounding in double and float, overflow and underflow, and
 * texts of millions of characters. A random sweep then compares both precisions with the C
 * library's strtod and strtof.
 */
#include "numscan.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "testutil.h"
#include "textfile.h"

namespace {

using numscan::Status;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr float kInfF = std::numeric_limits<float>::infinity();

// Values are compared through their "%a" text rather than with ==, so that -0.0 and 0.0 count as
// different and every bit of the significand must match.
std::string hex(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%a", v);
  return buf;
}

// Turning statuses into text lets EXPECT_STREQ print readable names on a mismatch; "?" covers a
// value outside the four enumerators.
const char* name(Status s) {
  switch (s) {
    case Status::kOk:
      return "ok";
    case Status::kNoNumber:
      return "no number";
    case Status::kIncomplete:
      return "incomplete";
    case Status::kMore:
      return "more";
  }
  return "?";
}

template <class T>
struct Case {
  const char* text;
  Status status;
  // Counted on failures too: for "1e+x" the scan stops after three characters, at the 'x', with
  // kIncomplete.
  std::size_t used;  // characters consumed
  T value;           // when ok
};

// Scans text whole, and again fed one character at a time to a Scanner, as
// a number split over many buffers would be; both must agree with the case.
template <class T>
void check(const Case<T>& c) {
  SCOPED_TRACE(std::string("text \"") + c.text + "\"");
  const char* first = c.text;
  const char* last = first + std::strlen(first);
  // 99 is a sentinel that no failing case expects, so any write to v on a failed conversion shows
  // up.
  T v = T(99);
  const numscan::Result r = numscan::scan(first, last, v);
  EXPECT_STREQ(name(r.status), name(c.status));
  EXPECT_EQ(static_cast<std::size_t>(r.next - first), c.used);
  if (c.status == Status::kOk) {
    EXPECT_EQ(hex(static_cast<double>(v)), hex(static_cast<double>(c.value)));
  } else {
    EXPECT_EQ(v, T(99)) << "value written on a failed conversion";
  }

  // The loop feeds one character per call while the scanner answers kMore, and stops at the first
  // other answer, leaving p where the scanner stopped. For "3.x", feeding 'x' must return with
  // next still at 'x', so p ends at 2. For "1e" every piece answers kMore up to the end, and
  // finish then has to report kIncomplete.
  numscan::Scanner s;
  const char* p = first;
  Status fed = Status::kMore;
  while (p != last && fed == Status::kMore) {
    const numscan::Result piece = s.feed(p, p + 1);
    fed = piece.status;
    p = piece.next;
  }
  T w = T(99);
  // finish runs in every case, including when the loop ended at the end of the text with kMore
  // still pending, because only finish settles the status and writes the value.
  EXPECT_STREQ(name(s.finish(w)), name(c.status)) << "fed in pieces";
  EXPECT_EQ(static_cast<std::size_t>(p - first), c.used) << "fed in pieces";
  if (c.status == Status::kOk) {
    EXPECT_EQ(hex(static_cast<double>(w)), hex(static_cast<double>(c.value))) << "fed in pieces";
  }
}

// None of white space, "inf", "NaN" or hexadecimal forms is accepted. A lone sign or point, or an
// exponent without digits, gives kIncomplete, with `used` covering the characters already taken.
TEST(NumscanSyntax, ItemIsTheLongestPrefixOfANumber) {
  const Case<double> cases[] = {
      {"12",        Status::kOk,         2, 12.0},
      {"-0.5 ",     Status::kOk,         4, -0.5},
      {".25",       Status::kOk,         3, 0.25},
      {"3.",        Status::kOk,         2, 3.0},
      {"3.x",       Status::kOk,         2, 3.0},
      {"1.5e-3,",   Status::kOk,         6, 1.5e-3},
      {"2E+02",     Status::kOk,         5, 200.0},
      {"1.e1",      Status::kOk,         4, 10.0},
      {"+7\n",      Status::kOk,         2, 7.0},
      {"-0",        Status::kOk,         2, -0.0},
      {"00012.50",  Status::kOk,         8, 12.5},
      {"1e5.5",     Status::kOk,         3, 1e5},
      {"1..2",      Status::kOk,         2, 1.0},
      {"5-3",       Status::kOk,         1, 5.0},
      {"0x1p3",     Status::kOk,         1, 0.0},  // no hexadecimal constants
      {"1e",        Status::kIncomplete, 2, 0},
      {"1e+",       Status::kIncomplete, 3, 0},
      {"1e+x",      Status::kIncomplete, 3, 0},
      {"2.5E-;",    Status::kIncomplete, 5, 0},
      {"-",         Status::kIncomplete, 1, 0},
      {"- 5",       Status::kIncomplete, 1, 0},
      {".",         Status::kIncomplete, 1, 0},
      {"+.e5",      Status::kIncomplete, 2, 0},
      {"++1",       Status::kIncomplete, 1, 0},
      {"-inf",      Status::kIncomplete, 1, 0},
      {"",          Status::kNoNumber,   0, 0},
      {" 1",        Status::kNoNumber,   0, 0},  // white space is the caller's
      {"e5",        Status::kNoNumber,   0, 0},
      {"inf",       Status::kNoNumber,   0, 0},
      {"NaN",       Status::kNoNumber,   0, 0},
      {",1",        Status::kNoNumber,   0, 0},
  };
  for (const auto& c : cases) check(c);
}

TEST(NumscanDouble, CorrectlyRounded) {
  // 1e23 and halfway values are where a plain multiply-and-round goes wrong. 2^53 + 1 ties to the
  // even 2^53, while a single nonzero digit far to the right breaks the tie upward.
  const Case<double> cases[] = {
      {"0.1",                     Status::kOk, 3,  0x1.999999999999ap-4},
      {"1e23",                    Status::kOk, 4,  0x1.52d02c7e14af6p+76},
      {"8.589973e9",              Status::kOk, 10, 0x1.00004b04p+33},
      // 2^53 + 1 lies halfway between two doubles: ties to even.
      {"9007199254740993",        Status::kOk, 16, 0x1p+53},
      {"9007199254740993.000001", Status::kOk, 23, 0x1.0000000000001p+53},
      {"9007199254740995",        Status::kOk, 16, 0x1.0000000000002p+53},
      {"123456789012345678901234567890", Status::kOk, 30, 0x1.8ee90ff6c373ep+96},
      {"2.2250738585072011e-308", Status::kOk, 23, 0x0.fffffffffffffp-1022},
      {"1.7976931348623157e308",  Status::kOk, 22, 0x1.fffffffffffffp+1023},
  };
  for (const auto& c : cases) check(c);
}

TEST(NumscanDouble, OutOfRange) {
  // Overflow gives a signed infinity and underflow a signed zero, both with kOk. An exponent with
  // more digits than any int holds is still consumed whole: 25 characters for
  // "1e99999999999999999999999".
  const Case<double> cases[] = {
      {"1e400",                   Status::kOk, 5,  kInf},
      {"-1e400",                  Status::kOk, 6,  -kInf},
      {"1.7976931348623159e308",  Status::kOk, 22, kInf},  // past the midpoint to 2^1024
      {"1e-400",                  Status::kOk, 6,  0.0},
      {"-1e-400",                 Status::kOk, 7,  -0.0},
      {"4.9406564584124654e-324", Status::kOk, 23, 0x0.0000000000001p-1022},
      // Either side of half the smallest denormal.
      {"2.4703282292062328e-324", Status::kOk, 23, 0x0.0000000000001p-1022},
      {"2.4703282292062327e-324", Status::kOk, 23, 0.0},
      {"1e999999999",             Status::kOk, 11, kInf},
      {"-1e-999999999",           Status::kOk, 13, -0.0},
      {"0e999999999999",          Status::kOk, 14, 0.0},
      {"1e99999999999999999999999", Status::kOk, 25, kInf},
  };
  for (const auto& c : cases) check(c);
}

TEST(NumscanFloat, RoundedFromTheTextNotThroughDouble) {
  // Just above the midpoint 1 + 2^-24: to double it rounds onto the midpoint,
  // and from there ties-to-even would give 1.
  // Once with digits beyond the 19 of the common case, once within them.
  const char* above = "1.00000005960464477539062500000001";
  const char* short_above = "1.000000059604644776";
  // These assertions check the premise: through double the text lands on the midpoint and rounds
  // to 1, while strtof reads it directly as the next float up.
  for (const char* text : {above, short_above}) {
    ASSERT_EQ(static_cast<float>(std::strtod(text, nullptr)), 1.0f);
    ASSERT_EQ(std::strtof(text, nullptr), 0x1.000002p+0f);
  }

  const Case<float> cases[] = {
      {above,                         Status::kOk, 34, 0x1.000002p+0f},
      {short_above,                   Status::kOk, 20, 0x1.000002p+0f},
      {"1.000000059604644775390625",  Status::kOk, 26, 1.0f},  // the midpoint: to even
      {"0.1",                         Status::kOk, 3,  0x1.99999ap-4f},
      {"-2.345678",                   Status::kOk, 9,  -0x1.2c3f2ep+1f},
      {"16777217",                    Status::kOk, 8,  0x1p+24f},
      {"0.123456789",                 Status::kOk, 11, 0x1.f9add4p-4f},
      {"3.4028235e38",                Status::kOk, 12, 0x1.fffffep+127f},
      {"3.40282357e38",               Status::kOk, 13, kInfF},
      {"-1e39",                       Status::kOk, 5,  -kInfF},
      {"7.1e-46",                     Status::kOk, 7,  0x1p-149f},
      {"7e-46",                       Status::kOk, 5,  0.0f},
      {"-1e-50",                      Status::kOk, 6,  -0.0f},
      {"1e-",                         Status::kIncomplete, 3, 0.0f},
  };
  for (const auto& c : cases) check(c);
}

// Long texts are held in bounded form: the result is still exact.
TEST(NumscanLong, HugeDigitStringsAndExponents) {
  struct Long {
    std::string text;
    double value;
  };
  const std::string zeros(100000, '0');
  const std::string many(50'000'000, '0');
  // Worked numbers: "0." + 100000 zeros + "1" is 10^-100001, so 0; with "e100005" it becomes 10^4
  // = 10000. "1" followed by 50 million zeros and "e-50000000" is exactly 1. The sign of zero and
  // infinity must survive, as in "-1" + many giving -inf.
  const Long cases[] = {
      {"0." + zeros + "1", 0.0},
      {"0." + zeros + "1e100005", 10000.0},
      {"1" + many + "e-50000000", 1.0},
      {"-1" + many, -kInf},
      {"1e" + std::string(1'000'000, '9'), kInf},
      {"1e-" + std::string(1'000'000, '9'), 0.0},
      {"0." + zeros + "e999999", 0.0},
      // A midpoint decided by one non-zero digit far beyond the kept digits.
      {"9007199254740993." + zeros + "1", 0x1.0000000000001p+53},
      {"9007199254740993." + zeros, 0x1p+53},
      {"9007199254740992" + zeros + "e-100000", 0x1p+53},
  };
  for (const Long& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    double v = 0.0;
    const numscan::Result r = numscan::scan(c.text.data(), c.text.data() + c.text.size(), v);
    // Every long text is a complete number, so success means the status is kOk and next reaches
    // the very end.
    EXPECT_EQ(r.status, Status::kOk);
    EXPECT_EQ(r.next, c.text.data() + c.text.size());
    EXPECT_EQ(hex(v), hex(c.value));
  }
  // The same midpoint in single precision: 1 + 2^-24, then a far digit.
  const std::string f = "1.000000059604644775390625" + zeros + "1";
  float fv = 0.0f;
  numscan::scan(f.data(), f.data() + f.size(), fv);
  EXPECT_EQ(fv, 0x1.000002p+0f);
}

// Random decimal texts of every shape against the C library's conversions.
TEST(NumscanSweep, AgreesWithStrtodAndStrtof) {
  // With a fixed seed every run draws the same texts. A sign is added one time in four, the point
  // may go before the first digit or be left out, and one shape in four gets a lower-case exponent
  // and one in four an upper-case exponent cut to -41..38.
  std::mt19937_64 rng(20240601);
  std::uniform_int_distribution<int> ndig(1, 25);
  std::uniform_int_distribution<int> dig(0, 9);
  std::uniform_int_distribution<int> expo(-330, 310);
  std::uniform_int_distribution<int> shape(0, 3);
  char text[96];
  for (int i = 0; i < 200000; ++i) {
    char* o = text;
    if (shape(rng) == 0) *o++ = '-';
    const int n = ndig(rng);
    // When point equals n the loop never reaches it, so the text has no point at all, as in "123".
    const int point = std::uniform_int_distribution<int>(0, n)(rng);
    for (int k = 0; k < n; ++k) {
      if (k == point) *o++ = '.';
      *o++ = static_cast<char>('0' + dig(rng));
    }
    const int s = shape(rng);
    // The buffer holds the worst case: a sign, 25 digits, a point, "e-330" and the terminator come
    // to 33 of 96 characters.
    if (s == 1) o += std::snprintf(o, 16, "e%d", expo(rng));
    if (s == 2) o += std::snprintf(o, 16, "E%d", expo(rng) / 8);
    *o = '\0';
    double d = 0.0;
    float f = 0.0f;
    const numscan::Result rd = numscan::scan(text, o, d);
    const numscan::Result rf = numscan::scan(text, o, f);
    ASSERT_EQ(rd.status, Status::kOk) << text;
    ASSERT_EQ(rd.next, o) << text;
    // The float scan must stop at the same place as the double scan, since the syntax does not
    // depend on the precision.
    ASSERT_EQ(rf.next, o) << text;
    ASSERT_EQ(hex(d), hex(std::strtod(text, nullptr))) << text;
    ASSERT_EQ(hex(static_cast<double>(f)), hex(static_cast<double>(std::strtof(text, nullptr))))
        << text;
  }
}

}  // namespace
