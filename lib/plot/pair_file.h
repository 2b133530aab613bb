// Text files of two numeric columns: the PSD files of quarn-psd
// ("frequency_hz,psd") and test profiles (frequency, PSD per line).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "columns.h"

namespace plot {

// Reads the first two columns of the file at `path` (named `name` in
// messages) with the column reader of the core: header and '#' lines
// skipped, blanks, tabs, commas or semicolons between the columns. Returns ""
// and fills `a`, `b`, or the message, naming the file and line; a file
// without a line of two numbers is an error too.
// `lines`, when given, receives the line number of each pair. `reading`
// says how the numbers are written (decimal commas, bad lines skipped); a
// note for standard error, when given, says what was skipped.
std::string read_pairs(const std::string& path, const std::string& name, std::vector<double>& a,
                       std::vector<double>& b, std::vector<std::uint64_t>* lines = nullptr,
                       const columns::Options& reading = {}, std::string* note = nullptr);

}  // namespace plot
