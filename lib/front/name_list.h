// A list of input names in a file (--files-from): one a line, or each ended
// by a NUL, for names that may hold line ends.
#pragma once

#include <string>
#include <vector>

// Appends the names of the list (a CR before the line feed dropped, or
// NUL-terminated with nul; empty names skipped) to names; "-" reads standard
// input. False with reason set when the list cannot be opened or read.
bool read_name_list(const std::string& list, bool nul, std::vector<std::string>& names,
                    std::string& reason);
