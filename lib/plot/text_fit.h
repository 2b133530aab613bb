// Text fitted to the room on a page: its width estimated from the font size
// (generously, so that an estimate never falls short of a sans-serif font's
// real width), names shortened in the middle, titles wrapped.
#pragma once

#include <string>
#include <vector>

namespace plot {

// The width in pixels of text (as escaped() shows it) at font_px.
double text_width(const std::string& text, double font_px);

// The text itself when it fits in max_px; else its beginning and end with
// "…" between, as long as fits. Cuts only between whole UTF-8 characters.
std::string shorten_middle(const std::string& text, double max_px, double font_px);

// The text in lines of at most max_px each, broken after blanks, commas and
// slashes; a word longer than a line is broken where it must.
std::vector<std::string> wrap_text(const std::string& text, double max_px, double font_px);

// The folder that every path begins with, up to and with its last '/'; "" when
// they share none (or there is only one path).
std::string common_folder(const std::vector<std::string>& paths);

}  // namespace plot
