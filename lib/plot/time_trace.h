// The time history of a shock record reduced to what a panel of `columns`
// pixel columns draws: the lowest and highest sample of each column. Streams
// the file twice (its time span, then the columns): memory is the columns'.
#pragma once

#include <string>

#include "record.h"
#include "report_page.h"

namespace plot {

// Reads the record at `path` as the analyses read it (record.h), with the
// reading options of `reading` (decimal commas, time unit, bad lines): a time
// column and channels (the one whose header is `channel` when the file has a
// header naming it, else the first), or one value a line at `rate_hz`.
// Returns "" or the message.
std::string read_time_trace(const std::string& path, const std::string& channel, double rate_hz,
                            const record::Options& reading, int columns, TimeTrace& out);

}  // namespace plot
