/*
 * Each conversion hands its printf-style format to snprintf, bounded by kMaxField, and returns the
 * count snprintf gives as the field length.
 */
#include "numfmt.h"

#include <cstdio>

namespace numfmt {
// Placeholder conversions; replaced by the exact ones.
std::size_t fmt_e(char* out, double v, int width, int prec) {
  return static_cast<std::size_t>(std::snprintf(out, kMaxField, "%*.*e", width, prec, v));
}
std::size_t fmt_g(char* out, double v, int width, int prec) {
  return static_cast<std::size_t>(std::snprintf(out, kMaxField, "%*.*g", width, prec, v));
}
std::size_t fmt_ld(char* out, long v, int width) {
  return static_cast<std::size_t>(std::snprintf(out, kMaxField, "%*ld", width, v));
}
}  // namespace numfmt
