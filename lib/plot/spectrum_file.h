// The result files of quarn-psd and quarn-srs as quarn-plot reads them: one
// curve per channel (and kind), named after the file and the channel, with the
// analysis parameters of the params file beside it when there is one.
#pragma once

#include <string>
#include <vector>

#include "verdict.h"

namespace plot {

// One row of a CSV file, with double-quoted fields ("a,b", "" inside).
// Returns false for a quoted field that does not close.
bool split_csv(const std::string& line, std::vector<std::string>& fields);

// Reads the file at `path` into one record per curve, appended to out: a file
// whose first line is "frequency_hz,..." gives one record per column after the
// frequency whose role, in the params file beside it, is a spectrum (a PSD's
// confidence bounds and an SRS's pseudo-velocity are not curves of their
// own, but each curve holds its bounds); without the roles every column is a curve, and a file of several
// columns adds a note to `notes` saying so. Any other file of two numeric
// columns gives one record. Returns "" or the message, naming the file and
// line.
std::string read_spectrum_file(const std::string& path, std::vector<Record>& out,
                               std::vector<std::string>& notes);

}  // namespace plot
