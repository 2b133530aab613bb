// The number scanner of the time-history reader: decimal numbers read the way
// the formatted reads " %lf" and " %f" take them, from a range of text, whole
// or in pieces.
//
// The scanner takes one number where it is given; skipping the white space
// before it (" \t\n\v\f\r") is the reader's part. A number is an optional
// sign, decimal digits, optionally '.' and more digits, optionally e or E
// with an optional sign and digits, with at least one digit before the
// exponent. Hexadecimal constants and the words for infinity and
// not-a-number are not numbers here: the time histories are plain decimal,
// and "0x1p3" reads as 0 followed by text.
//
// As in any formatted read, the item taken is the longest run of characters
// that is, or begins, a number. It is consumed even when it turns out not to be
// a complete number ("-", ".", "1e", "1e+"); that is a failed conversion, and
// the character that stopped it stays unread.
//
// Conversion is exact (correctly rounded to nearest, ties to even) from the
// decimal text straight to the target type, for numbers of any length: out of
// range values give an infinity or a (possibly denormal) value or zero of the
// right sign, as the rounding says.
#pragma once

#include <cstddef>
#include <cstdint>

namespace numscan {

enum class Status : std::uint8_t {
  kOk,          // a complete number was converted; next is the character after it
  kNoNumber,    // the text does not begin a number; nothing consumed, next == first
  kIncomplete,  // a number's beginning was consumed but it never completed; next is the stopper
  kMore,        // the range ended while the number could go on (Scanner::feed only)
};

struct Result {
  const char* next;
  Status status;
};

// Scans one number at first; [first, last) is the rest of the input. The value
// is written only when the status is kOk.
Result scan(const char* first, const char* last, double& value);
Result scan(const char* first, const char* last, float& value);

// A number taken in pieces, for text that arrives in several buffers. Feed it
// consecutive ranges until feed returns anything but kMore, or the input ends;
// then finish converts what was taken. Holds at most kKeepDigits significant
// digits, whatever the length of the text.
class Scanner {
 public:
  // Takes characters from [first, last) while they can continue the number.
  // Returns kMore when it took them all, else the status of the finished item.
  Result feed(const char* first, const char* last);
  // Converts after the item ended (stopper seen or end of input); the value is
  // written only when the status is kOk.
  Status finish(double& value) const;
  Status finish(float& value) const;

  // Enough to decide the rounding of any double: the exact midpoint between two
  // doubles has at most 767 significant digits; the rest is kept as a sticky digit.
  static constexpr int kKeepDigits = 800;

 private:
  enum class Part : std::uint8_t {
    kStart,      // nothing taken
    kSign,       // "+" or "-"
    kInt,        // digits, no point yet
    kPoint,      // a point with no digit before it: ".", "-."
    kFrac,       // a digit seen, then a point and maybe fraction digits
    kExpMark,    // "e" after a mantissa
    kExpSign,    // "e+" or "e-"
    kExpDigits,  // at least one exponent digit
  };
  Status state() const;
  template <class T>
  Status finish_as(T& value) const;

  Part part_ = Part::kStart;
  bool negative_ = false;
  bool exp_negative_ = false;
  bool sticky_ = false;  // a non-zero digit beyond the kept ones
  int ndigits_ = 0;
  // The mantissa is 0.D times ten to point_, D the kept digits.
  std::int64_t point_ = 0;
  std::int64_t exp_ = 0;  // saturates at kExpCap
  char digits_[kKeepDigits];
};

}  // namespace numscan
