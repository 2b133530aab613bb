#include "numscan.h"

#include <cassert>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

namespace numscan {
namespace {

constexpr bool is_digit(char c) { return static_cast<unsigned>(c) - 48u < 10u; }
constexpr unsigned digit(char c) { return static_cast<unsigned>(c) - 48u; }

// The largest mantissa and power of ten that are both exact in T, so that one
// multiplication or division gives the correctly rounded value.
template <class T>
struct Exact;
template <>
struct Exact<double> {
  static constexpr std::uint64_t kMant = std::uint64_t{1} << 53;
  static constexpr int kPow = 22;
  static constexpr double kPow10[kPow + 1] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
};
template <>
struct Exact<float> {
  static constexpr std::uint64_t kMant = std::uint64_t{1} << 24;
  static constexpr int kPow = 10;
  static constexpr float kPow10[kPow + 1] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                             1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
};

// Beyond this many decimal places either way every value is an infinity or
// zero in both types (the smallest denormal double is about 4.9e-324).
constexpr std::int64_t kSaturate = 400;
// Exponents are gathered up to here and no further: ample for kSaturate
// whatever the position of the decimal point, and far from overflow.
constexpr std::int64_t kExpCap = 1'000'000'000'000'000;

template <class T>
T out_of_range(std::int64_t e) {
  return e > 0 ? std::numeric_limits<T>::infinity() : T(0);
}

// Converts the syntax-checked, unsigned, non-zero text [first, last). Should
// its value be out of range, it is too large when e > 0 and too small when not.
template <class T>
T convert_text(const char* first, const char* last, std::int64_t e) {
  T v{};
  const std::from_chars_result r = std::from_chars(first, last, v);
  assert(r.ptr == last);
  if (r.ec == std::errc::result_out_of_range) return out_of_range<T>(e);
  return v;
}

// The common case: a complete number of at most 19 digits in all and an
// exponent of at most 4 digits. Returns false, touching nothing, for
// anything else.
template <class T>
[[gnu::always_inline]] inline bool scan_fast(const char* first, const char* last,
                                             const char*& next, T& value) {
  const char* p = first;
  bool negative = false;
  if (p != last && (*p == '-' || *p == '+')) {
    negative = *p == '-';
    ++p;
  }
  // Leading zeros go into mant too: they leave it zero, and 19 digits of any
  // kind cannot overflow it.
  std::uint64_t mant = 0;
  const char* const int_first = p;
  while (p != last && is_digit(*p)) mant = mant * 10 + digit(*p++);
  std::ptrdiff_t ndigits = p - int_first;
  std::ptrdiff_t nfrac = 0;
  if (p != last && *p == '.') {
    ++p;
    const char* const frac_first = p;
    while (p != last && is_digit(*p)) mant = mant * 10 + digit(*p++);
    nfrac = p - frac_first;
    ndigits += nfrac;
  }
  if (ndigits == 0 || ndigits > 19) return false;
  int e10 = -static_cast<int>(nfrac);
  if (p != last && (*p == 'e' || *p == 'E')) {
    ++p;
    bool exp_negative = false;
    if (p != last && (*p == '-' || *p == '+')) {
      exp_negative = *p == '-';
      ++p;
    }
    const char* const exp_first = p;
    int ex = 0;
    for (; p != last && is_digit(*p); ++p) {
      if (p - exp_first == 4) return false;
      ex = ex * 10 + static_cast<int>(digit(*p));
    }
    if (p == exp_first) return false;
    e10 += exp_negative ? -ex : ex;
  }

  T v;
  if (mant == 0) {
    v = T(0);
  } else if (mant <= Exact<T>::kMant && e10 >= -Exact<T>::kPow && e10 <= Exact<T>::kPow) {
    const T m = static_cast<T>(mant);
    v = e10 < 0 ? m / Exact<T>::kPow10[-e10] : m * Exact<T>::kPow10[e10];
  } else {
    // At most 19 digits: too large only when e10 > 0, too small only when not.
    v = convert_text<T>(first + (*first == '+' || *first == '-'), p, e10);
  }
  value = negative ? -v : v;
  next = p;
  return true;
}

template <class T>
Result scan_range(const char* first, const char* last, T& value) {
  const char* next = first;
  if (scan_fast(first, last, next, value)) return {next, Status::kOk};
  Scanner s;
  const Result r = s.feed(first, last);
  return {r.next, s.finish(value)};
}

}  // namespace

Result scan(const char* first, const char* last, double& value) {
  return scan_range(first, last, value);
}
Result scan(const char* first, const char* last, float& value) {
  return scan_range(first, last, value);
}

Result Scanner::feed(const char* first, const char* last) {
  const char* p = first;
  for (; p != last; ++p) {
    const char c = *p;
    switch (part_) {
      case Part::kStart:
        if (c == '+' || c == '-') {
          negative_ = c == '-';
          part_ = Part::kSign;
          continue;
        }
        [[fallthrough]];
      case Part::kSign:
        if (c == '.') {
          part_ = Part::kPoint;
          continue;
        }
        if (!is_digit(c)) return {p, state()};
        part_ = Part::kInt;
        [[fallthrough]];
      case Part::kInt:
        if (is_digit(c)) {
          if (ndigits_ > 0 || c != '0') {
            if (ndigits_ < kKeepDigits) {
              digits_[ndigits_++] = c;
            } else if (c != '0') {
              sticky_ = true;
            }
            ++point_;
          }
          continue;
        }
        if (c == '.') {
          part_ = Part::kFrac;
          continue;
        }
        if (c == 'e' || c == 'E') {
          part_ = Part::kExpMark;
          continue;
        }
        return {p, state()};
      case Part::kPoint:
        if (!is_digit(c)) return {p, state()};
        part_ = Part::kFrac;
        [[fallthrough]];
      case Part::kFrac:
        if (is_digit(c)) {
          if (ndigits_ == 0 && c == '0') {
            --point_;
          } else if (ndigits_ < kKeepDigits) {
            digits_[ndigits_++] = c;
          } else if (c != '0') {
            sticky_ = true;
          }
          continue;
        }
        if (c == 'e' || c == 'E') {
          part_ = Part::kExpMark;
          continue;
        }
        return {p, state()};
      case Part::kExpMark:
        if (c == '+' || c == '-') {
          exp_negative_ = c == '-';
          part_ = Part::kExpSign;
          continue;
        }
        [[fallthrough]];
      case Part::kExpSign:
        if (!is_digit(c)) return {p, state()};
        part_ = Part::kExpDigits;
        [[fallthrough]];
      case Part::kExpDigits:
        if (!is_digit(c)) return {p, state()};
        if (exp_ < kExpCap) exp_ = exp_ * 10 + digit(c);
        if (exp_ > kExpCap) exp_ = kExpCap;
        continue;
    }
  }
  return {p, Status::kMore};
}

Status Scanner::state() const {
  switch (part_) {
    case Part::kStart:
      return Status::kNoNumber;
    case Part::kInt:
    case Part::kFrac:
    case Part::kExpDigits:
      return Status::kOk;
    case Part::kSign:
    case Part::kPoint:
    case Part::kExpMark:
    case Part::kExpSign:
      break;
  }
  return Status::kIncomplete;
}

template <class T>
Status Scanner::finish_as(T& value) const {
  const Status st = state();
  if (st != Status::kOk) return st;
  T v = T(0);
  if (ndigits_ > 0) {
    const std::int64_t e = point_ + (exp_negative_ ? -exp_ : exp_);
    if (e > kSaturate || e < -kSaturate) {
      v = out_of_range<T>(e);
    } else {
      // "0.", the kept digits, the sticky digit, "e" and the exponent.
      char text[kKeepDigits + 32];
      char* o = text;
      *o++ = '0';
      *o++ = '.';
      std::memcpy(o, digits_, static_cast<std::size_t>(ndigits_));
      o += ndigits_;
      if (sticky_) *o++ = '1';
      *o++ = 'e';
      o = std::to_chars(o, text + sizeof text, e).ptr;
      v = convert_text<T>(text, o, e);
    }
  }
  value = negative_ ? -v : v;
  return Status::kOk;
}

Status Scanner::finish(double& value) const { return finish_as(value); }
Status Scanner::finish(float& value) const { return finish_as(value); }

}  // namespace numscan
