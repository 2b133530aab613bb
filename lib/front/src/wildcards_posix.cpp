// The shell has expanded the wildcards already.
#include "wildcards.h"

namespace front {

std::vector<std::string> expand_wildcards(const std::string& arg) { return {arg}; }

}  // namespace front
