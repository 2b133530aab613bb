// The date-times of a time column, in the forms loggers write them: read to
// whole seconds and attoseconds since 1970 (UTC when an offset is given).
#pragma once

#include <cstdint>

#include "columns.h"

namespace columns {

// Why a date-time was not read.
enum class StampFault : std::uint8_t {
  kNone,   // read
  kForm,   // no date-time of a form read here
  kOrder,  // day and month in an order not given
  kRange,  // a value out of range (month 13, 25:00, ...)
};

// Where a comma may be the decimal sign of a date-time's seconds.
enum class StampComma : std::uint8_t {
  kNever,   // commas separate the fields
  kDotted,  // in "01.03.2026 12:00:00,5", in a line whose fields a ';' or tab separates
  kAlways,  // with decimal commas, in every form
};

// A date-time at p, in one of the forms loggers write:
//   YYYY-MM-DD  (ISO 8601; T, t or one blank before the time),
//   YYYY/MM/DD,
//   DD.MM.YYYY  (its seconds' decimal sign a point, or a comma unless
//                commas separate the fields),
//   DD/MM/YYYY or MM/DD/YYYY  (as order says; refused without it),
// each followed by hh:mm:ss, a fraction after '.' (or ',' as comma says),
// then, optionally, Z or an offset +hh, +hhmm, +hh:mm. In all but ISO 8601 a
// day, month or hour may have one digit. kForm when p holds none of these;
// else end is where the date-time ends, and the answer kNone (sec and atto
// set) or why its values cannot be read.
StampFault scan_stamp(const char* p, const char* last, StampComma comma, DateOrder order,
                      std::int64_t& sec, std::int64_t& atto, const char*& end);

// The end of a date-time of a known form at p, whether its values can be read
// or not; nullptr when p holds none.
const char* stamp_end(const char* p, const char* last, StampComma comma, DateOrder order);

// Why the field [f, fe) of a time column cannot be read.
const char* stamp_reason(const char* f, const char* fe, StampComma comma, DateOrder order);

}  // namespace columns
