// Small pieces of SVG text shared by the pages.
#pragma once

#include <string>

namespace plot {

// Appends printf-style text to out.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void put(std::string& out, const char* fmt, ...);

// Starts a page of width x height pixels in svg (emptied first): the XML
// declaration and the opening svg element.
void open_page(std::string& svg, int width, int height);

// The page's title (its title element and the heading centred on centre_x)
// over a white background.
void put_heading(std::string& svg, const std::string& title, int width, int height,
                 int centre_x);

// The text with the characters that XML reserves written as entities, and
// control characters and bytes that are not UTF-8 as visible escapes ("\x01",
// "\xE9"): every result is character data an XML reader accepts.
std::string escaped(const std::string& s);

// A number for a reader, four significant digits: "0.7071", "1.234e-05".
std::string short_number(double v);

}  // namespace plot
