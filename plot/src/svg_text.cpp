/*
 * Builds SVG text by appending formatted fragments to a string the caller owns. put does
 * printf-style formatting, escaped writes XML's reserved characters as entities, and short_number
 * gives four significant digits. open_page clears the string and writes the document's opening, so
 * it comes before put_heading and before any other fragment of a page.
 */
#include "svg_text.h"

#include <cstdarg>
#include <cstdio>

namespace plot {

void put(std::string& out, const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  // A formatting error appends nothing.
  if (n < 0) return;
  if (static_cast<std::size_t>(n) < sizeof buf) {
    out.append(buf, static_cast<std::size_t>(n));
    return;
  }
  // vsnprintf returned the full length without its terminator, so a second pass into n + 1 bytes
  // fits all of it. The list is restarted because the first call used it up, and the terminator is
  // then dropped.
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  va_start(ap, fmt);
  std::vsnprintf(big.data(), big.size(), fmt, ap);
  va_end(ap);
  big.pop_back();
  out += big;
}

std::string escaped(const std::string& s) {
  std::string r;
  for (const char c : s) {
    switch (c) {
      case '&': r += "&amp;"; break;
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '"': r += "&quot;"; break;
      default: r += c;
    }
  }
  return r;
}

std::string short_number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4g", v);
  return buf;
}

void open_page(std::string& svg, int width, int height) {
  svg.clear();
  // Reserves 1 << 17 = 131072 bytes up front, so the many small appends rarely reallocate.
  svg.reserve(1 << 17);
  put(svg, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  put(svg,
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
      "viewBox=\"0 0 %d %d\" font-family=\"sans-serif\" font-size=\"12\">\n",
      width, height, width, height);
}

// The escaped title goes into both the title element and the centred text at y 26, over a white
// rectangle the size of the page.
void put_heading(std::string& svg, const std::string& title, int width, int height,
                 int centre_x) {
  put(svg, "<title>%s</title>\n", escaped(title).c_str());
  put(svg, "<rect width=\"%d\" height=\"%d\" fill=\"#fff\"/>\n", width, height);
  put(svg, "<text class=\"title\" x=\"%d\" y=\"26\" text-anchor=\"middle\">%s</text>\n",
      centre_x, escaped(title).c_str());
}

}  // namespace plot
