// Small pieces of SVG text shared by the pages.
#pragma once

#include <string>

namespace plot {

// Appends printf-style text to out.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void put(std::string& out, const char* fmt, ...);

// The text with the characters that XML reserves written as entities.
std::string escaped(const std::string& s);

// A number for a reader, four significant digits: "0.7071", "1.234e-05".
std::string short_number(double v);

}  // namespace plot
