// cmd.exe passes * and ? on as they are: the program lists the folder.
#include <algorithm>
#include <filesystem>

#include "wildcards.h"

namespace front {

std::vector<std::string> expand_wildcards(const std::string& arg) {
  namespace fs = std::filesystem;
  const fs::path p(arg);
  const std::string pattern = p.filename().string();
  // A last part with no * or ? is returned as it stands, without listing the folder.
  if (pattern.find_first_of("*?") == std::string::npos) return {arg};
  std::vector<std::string> out;
  std::error_code ec;
  const fs::path folder = p.parent_path();
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end;
       !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (it->is_regular_file(ec) && wildcard_match(pattern, name)) {
      out.push_back((folder / name).string());
    }
  }
  if (out.empty()) return {arg};
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace front
