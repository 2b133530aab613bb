// The text found at a place of an input file, made safe to show in a
// diagnostic: a short piece of the line, with nothing in it that a terminal
// would act on.
#pragma once

#include <cstddef>

// Characters of the input an excerpt shows at most.
constexpr std::size_t kExcerptChars = 20;
// A buffer that holds any excerpt: every character escaped (4 each), "..."
// and a terminator.
constexpr std::size_t kExcerptSize = 4 * kExcerptChars + 3 + 1;

// Writes the text of [first, last) up to the line end (LF, or CR LF) and at
// most kExcerptChars characters of it into out, with a terminator; printable
// ASCII as it is, a backslash as \\, tab and CR as \t and \r, any other byte
// as \xHH; "..." when the line goes on. Never writes more than cap bytes, nor
// half an escape. Returns the length written, terminator not counted.
// Requires cap >= 1.
std::size_t excerpt(const char* first, const char* last, char* out, std::size_t cap);

#include <string>
#include <string_view>

// The whole of text with its control characters escaped as an excerpt shows
// them (a line feed as \n too), for a name shown on one line of a summary or
// a diagnostic. Backslashes stay as they are: Windows paths hold them.
std::string escaped(std::string_view text);
