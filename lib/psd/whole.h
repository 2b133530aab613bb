// --whole: the analysis of quarn itself (its reader, mean removal, reorder,
// transform and spectra on the one static workspace) for one input file, with
// the three result files written into a folder of their own.
#pragma once

#include <string>

#include "analysis.h"

namespace psd {

// quarn's three files for path in FOLDER/NAME/, byte for byte, each written to
// a temporary name and renamed when all three are complete. Runs one file at
// a time whatever the number of callers: the workspace is one.
FileOutcome analyse_whole(const std::string& path, const Options& opt);

}  // namespace psd
