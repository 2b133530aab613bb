// The summary of a batch of verdicts as a CSV file, one row per record, every
// name whole (quoted where CSV needs it).
#pragma once

#include <string>
#include <vector>

#include "verdict.h"

namespace plot {

// The file's text: a header row, then one row per record:
// file,channel,lines,outside_pct,lowest_db,lowest_hz,highest_db,highest_hz,
// band_rms,profile_rms,rms_db,verdict,reason. Numbers as the shortest text
// that reads back the same; empty where there is no value.
std::string summary_csv(const std::vector<Record>& records, const std::vector<Verdict>& verdicts,
                        const Rules& rules);

}  // namespace plot
