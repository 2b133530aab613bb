// The summary files of many runs (the tasks of a job array, ...) made one:
// the header row of the first, which every other must share, then the rows
// of each file in turn, every row kept as it is.
#pragma once

#include <string>
#include <vector>

namespace front {

// Writes out from files. Returns the exit status: 1, with a message naming
// the file, when one cannot be read, is empty or has another header (nothing
// is written then), or out cannot be written.
int merge_summaries(const char* program, const std::string& out,
                    const std::vector<std::string>& files);

}  // namespace front
