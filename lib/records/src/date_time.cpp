/*
 * Reads the date-times that loggers write in a time column and turns each into whole seconds since
 * 1970 plus attoseconds. scan_stamp does all the parsing. It picks the form from what follows the
 * first one or two digits, then reads the date, the time, an optional fraction and an optional
 * offset. It records where the text ends before it checks order and ranges, and only then converts
 * through days_from_civil. stamp_end and stamp_reason are thin wrappers: the first wants only the
 * end of a known form, the second turns the fault into a message for a field that failed.
 */
#include "date_time.h"

namespace columns {
namespace {

// Unsigned subtraction wraps for any char below '0', so this one comparison checks both bounds of
// '0' to '9'.
constexpr bool is_digit(char c) { return static_cast<unsigned char>(c) - 48u < 10u; }

// Reads n digits at p; false when they are not there.
bool take_digits(const char*& p, const char* last, int n, int& v) {
  v = 0;
  // On failure p is left at the character that stopped the read and v holds a partial value; every
  // caller gives up on a false return.
  for (int i = 0; i < n; ++i, ++p) {
    if (p == last || !is_digit(*p)) return false;
    v = v * 10 + (*p - '0');
  }
  return true;
}

// Days from 1970-01-01 to y-m-d in the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so the leap day falls at the end of the year. For 1970-01-01: y=1969,
  // era=4, yoe=369, doy=306, doe=135080, and 4*146097+135080-719468 gives 0.
  y -= m <= 2;
  // Floors the division for negative years, so that yoe stays within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Reads 1 or 2 digits at p (a day, a month or an hour as loggers write them);
// false when there is none.
bool take_one_or_two(const char*& p, const char* last, int& v) {
  if (!take_digits(p, last, 1, v)) return false;
  // At most two digits are taken. A third digit is left at q, and scan_stamp reads that as the
  // start of a four-digit year.
  if (p != last && is_digit(*p)) v = v * 10 + (*p++ - '0');
  return true;
}

}  // namespace

StampFault scan_stamp(const char* p, const char* last, StampComma comma, DateOrder order,
                      std::int64_t& sec, std::int64_t& atto, const char*& end) {
  int y = 0, mo = 0, d = 0, h, mi, s;
  bool iso = false;
  // kDotted turns comma fractions on later, and only for the DD.MM.YYYY form.
  bool any_comma = comma == StampComma::kAlways;
  bool unordered = false;
  const char* q = p;
  int first = 0;
  // Digits with nothing after them cannot begin any of the forms.
  if (!take_one_or_two(q, last, first) || q == last) return StampFault::kForm;
  if (is_digit(*q)) {
    // Four digits: a year first.
    q = p;
    // Restarts at p so the year is read as exactly four digits. The same separator must then come
    // after the month.
    if (!take_digits(q, last, 4, y) || q == last || (*q != '-' && *q != '/')) return StampFault::kForm;
    const char sep = *q++;
    // Only the '-' form is ISO 8601, which requires a two-digit hour further down.
    iso = sep == '-';
    if (!take_digits(q, last, 2, mo) || q == last || *q++ != sep) return StampFault::kForm;
    if (!take_digits(q, last, 2, d)) return StampFault::kForm;
  } else if (*q == '.' || *q == '/') {
    const char sep = *q++;
    int second = 0;
    if (!take_one_or_two(q, last, second) || q == last || *q++ != sep) return StampFault::kForm;
    if (!take_digits(q, last, 4, y)) return StampFault::kForm;
    if (sep == '.') {
      d = first;
      mo = second;
      // In a dotted date a comma is a decimal sign unless the fields are separated by commas.
      any_comma = comma != StampComma::kNever;
    } else if (order == DateOrder::kDMY) {
      d = first;
      mo = second;
    } else if (order == DateOrder::kMDY) {
      mo = first;
      d = second;
    } else {
      // The day and month get a valid placeholder of 1, so the time and offset are still scanned
      // and end can be set before kOrder is returned.
      unordered = true;  // the rest is read for its end all the same
      mo = d = 1;
    }
  } else {
    return StampFault::kForm;
  }
  // Exactly one 'T', 't' or blank may separate the date from the time.
  if (q == last || (*q != 'T' && *q != 't' && *q != ' ')) return StampFault::kForm;
  ++q;
  if (!(iso ? take_digits(q, last, 2, h) : take_one_or_two(q, last, h)) || q == last ||
      *q++ != ':') {
    return StampFault::kForm;
  }
  if (!take_digits(q, last, 2, mi) || q == last || *q++ != ':') return StampFault::kForm;
  if (!take_digits(q, last, 2, s)) return StampFault::kForm;
  atto = 0;
  // A fraction is read only when a digit follows the sign, so a comma that separates fields is
  // left alone. For example ",5" gives atto = 5e17, half a second.
  if (q != last && (*q == '.' || (any_comma && *q == ',')) && q + 1 != last && is_digit(q[1])) {
    ++q;
    std::int64_t scale = 100'000'000'000'000'000;  // 1e17: the first digit's unit
    for (; q != last && is_digit(*q); ++q) {
      // After eighteen digits scale has fallen to 0, so any further digits are consumed but add
      // nothing.
      atto += (*q - '0') * scale;  // digits beyond attoseconds add nothing
      scale /= 10;
    }
  }
  int oh = 0, om = 0;
  bool west = false;
  if (q != last && (*q == 'Z' || *q == 'z')) {
    ++q;
  } else if (q != last && (*q == '+' || *q == '-')) {
    west = *q++ == '-';
    // The offset's minutes may follow with a colon, as in "+05:30", or without one, as in "+0530".
    // "+053" fails because it has only one minute digit.
    if (!take_digits(q, last, 2, oh)) return StampFault::kForm;
    if (q != last && *q == ':') {
      ++q;
      if (!take_digits(q, last, 2, om)) return StampFault::kForm;
    } else if (q != last && is_digit(*q) && !take_digits(q, last, 2, om)) {
      return StampFault::kForm;
    }
  }
  // end is set before the checks for order and range, so stamp_end still finds where a kOrder or
  // kRange stamp ends.
  end = q;
  if (unordered) return StampFault::kOrder;
  static constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A second of 60 is allowed for a leap second, and 29 February only in a leap year.
  if (mo < 1 || mo > 12 || d < 1 || d > kMonthDays[mo - 1] + (mo == 2 && leap(y)) || h > 23 ||
      mi > 59 || s > 60 || oh > 23 || om > 59) {
    return StampFault::kRange;
  }
  // "+02:00" gives 7200. Subtracting it turns 12:00+02:00 into 10:00 UTC.
  const std::int64_t offset = (oh * 3600 + om * 60) * (west ? -1 : 1);  // seconds east of UTC
  sec = days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 +
        h * 3600 + mi * 60 + s - offset;
  return StampFault::kNone;
}

const char* stamp_end(const char* p, const char* last, StampComma comma, DateOrder order) {
  std::int64_t s, a;
  const char* end = nullptr;
  // Only kForm gives nullptr; a stamp with bad values still has an end.
  return scan_stamp(p, last, comma, order, s, a, end) == StampFault::kForm ? nullptr : end;
}

const char* stamp_reason(const char* f, const char* fe, StampComma comma, DateOrder order) {
  std::int64_t s, a;
  const char* end = nullptr;
  StampFault fault = scan_stamp(f, fe, comma, order, s, a, end);
  // A stamp that reads but does not fill the whole field counts as no form at all.
  if (fault != StampFault::kForm && end != fe) fault = StampFault::kForm;
  switch (fault) {
    case StampFault::kOrder:
      return "a date that reads day first or month first: --date-order DMY or MDY says which";
    case StampFault::kRange:
      return "a date-time with a month, day, hour, minute, second or offset out of range";
    case StampFault::kNone:
    case StampFault::kForm:
      break;
  }
  // kNone and kForm both come here for the general list of the forms that are read.
  return "not a number, nor a date-time of a form read here (YYYY-MM-DD hh:mm:ss.fff, "
         "YYYY/MM/DD hh:mm:ss.fff, DD.MM.YYYY hh:mm:ss,fff, or DD/MM/YYYY with --date-order)";
}


}  // namespace columns
