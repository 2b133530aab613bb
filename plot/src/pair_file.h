// Text files of two numeric columns: the PSD files of quarn-psd
// ("frequency_hz,psd") and test profiles (frequency, PSD per line).
#pragma once

#include <string>
#include <vector>

namespace plot {

// Reads the first two columns of the file at `path` (named `name` in
// messages). Columns are separated by blanks, tabs, commas or semicolons;
// LF or CR LF line ends; lines starting with '#' and empty lines are skipped,
// and so are leading lines that do not begin with a number (a header). A
// number is what quarn reads. After the first data line, a line with fewer
// than two numbers or with text in the first two columns is an error.
// Returns "" and fills `a`, `b`, or the message, naming the file and line.
std::string read_pairs(const std::string& path, const std::string& name, std::vector<double>& a,
                       std::vector<double>& b);

}  // namespace plot
