/*
 * Provides the text helpers for the SVG page. put appends printf-formatted text to a string, and
 * escaped turns arbitrary bytes into XML text. open_page and put_heading write the start of a
 * page. open_page clears the string, so it must come before any other put for that page.
 */
#include "svg_text.h"

#include <cstdarg>
#include <cstdio>

namespace plot {

// Formats into a 512-byte stack buffer first. When vsnprintf reports a longer result, the
// arguments are formatted again into a string of exactly n+1 bytes, and the trailing NUL is then
// dropped. va_start is called again because the first pass consumed the list. A formatting error
// appends nothing.
void put(std::string& out, const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  if (static_cast<std::size_t>(n) < sizeof buf) {
    out.append(buf, static_cast<std::size_t>(n));
    return;
  }
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  va_start(ap, fmt);
  std::vsnprintf(big.data(), big.size(), fmt, ap);
  va_end(ap);
  big.pop_back();
  out += big;
}

namespace {

// The length of the well-formed UTF-8 sequence at s[i] of a character that
// XML allows, or 0.
std::size_t utf8_length(const std::string& s, std::size_t i) {
  const auto at = [&s](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = at(i);
  std::size_t n = 0;
  char32_t cp = 0;
  // Lead bytes 0xc0 and 0xc1, and those above 0xf4, can only begin overlong or out-of-range
  // sequences, so they are rejected here.
  if (c >= 0xc2 && c <= 0xdf) {
    n = 2;
    cp = c & 0x1fu;
  } else if (c >= 0xe0 && c <= 0xef) {
    n = 3;
    cp = c & 0x0fu;
  } else if (c >= 0xf0 && c <= 0xf4) {
    n = 4;
    cp = c & 0x07u;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the string is not valid.
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((at(i + k) & 0xc0u) != 0x80u) return 0;
    cp = (cp << 6) | (at(i + k) & 0x3fu);
  }
  // Overlong forms, surrogates, beyond U+10FFFF, and the two non-characters
  // XML refuses.
  const char32_t least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
  if (cp < least || (cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff || cp == 0xfffe ||
      cp == 0xffff) {
    return 0;
  }
  return n;
}

}  // namespace

std::string escaped(const std::string& s) {
  std::string r;
  r.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const char c = s[i];
    const auto byte = static_cast<unsigned char>(c);
    // A high byte that does not start a valid sequence falls through to the switch and is written
    // as its hex value.
    if (byte >= 0x80) {
      const std::size_t n = utf8_length(s, i);
      if (n > 0) {
        r.append(s, i, n);
        i += n;
        continue;
      }
    }
    switch (c) {
      case '&': r += "&amp;"; break;
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '"': r += "&quot;"; break;
      default:
        if (byte < 0x20 || byte == 0x7f || byte >= 0x80) {
          // Control characters and bytes that are not UTF-8 are no text an
          // XML reader takes: shown as their hexadecimal value.
          char hex[8];
          // For example, the byte 0x07 becomes the four characters \x07.
          std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(byte));
          r += hex;
        } else {
          r += c;
        }
    }
    ++i;
  }
  return r;
}

std::string short_number(double v) {
  char buf[32];
  // Four significant digits, so 1234.5678 prints as "1235" and 0.000012345 as "1.234e-05".
  std::snprintf(buf, sizeof buf, "%.4g", v);
  return buf;
}

void open_page(std::string& svg, int width, int height) {
  svg.clear();
  svg.reserve(1 << 17);
  put(svg, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  put(svg,
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
      "viewBox=\"0 0 %d %d\" font-family=\"sans-serif\" font-size=\"12\">\n",
      width, height, width, height);
}

void put_heading(std::string& svg, const std::string& title, int width, int height,
                 int centre_x) {
  put(svg, "<title>%s</title>\n", escaped(title).c_str());
  put(svg, "<rect width=\"%d\" height=\"%d\" fill=\"#fff\"/>\n", width, height);
  put(svg, "<text class=\"title\" x=\"%d\" y=\"26\" text-anchor=\"middle\">%s</text>\n",
      centre_x, escaped(title).c_str());
}

}  // namespace plot
