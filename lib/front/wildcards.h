// Wildcards in file arguments: a POSIX shell expands them before the program
// starts; cmd.exe leaves them, so on Windows the program expands them itself.
#pragma once

#include <string>
#include <vector>

namespace front {

// The names that arg stands for: on Windows, the files of its folder whose
// names match its last part's * and ? (sorted; arg itself when none
// match); elsewhere arg alone.
std::vector<std::string> expand_wildcards(const std::string& arg);

// True when name matches pattern (* any run, ? any one character; letters
// compared without case, as Windows names are).
bool wildcard_match(const std::string& pattern, const std::string& name);

}  // namespace front
