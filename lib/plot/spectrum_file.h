// The result files of quarn-psd and quarn-srs as quarn-plot reads them: one
// curve per channel (and kind), named after the file and the channel, with the
// analysis parameters of the params file beside it when there is one.
#pragma once

#include <string>
#include <vector>

#include "verdict.h"

namespace plot {

// The params file beside a result: "run.psd.csv" -> "run.psd.params.csv",
// "run.srs.csv" -> "run.srs.params.csv"; "" for any other name.
std::string params_path(const std::string& result);

// One row of a CSV file, with double-quoted fields ("a,b", "" inside).
// Returns false for a quoted field that does not close.
bool split_csv(const std::string& line, std::vector<std::string>& fields);

// Reads the file at `path` into one record per curve, appended to out: a file
// whose first line is "frequency_hz,..." gives one record per column after the
// frequency (a PSD's confidence limits "<name>_lower,<name>_upper" and an
// SRS's pseudo-velocity "<name>_pv" are not curves of their own); any other
// file of two numeric columns gives one. Returns "" or the message, naming
// the file and line.
std::string read_spectrum_file(const std::string& path, std::vector<Record>& out);

}  // namespace plot
