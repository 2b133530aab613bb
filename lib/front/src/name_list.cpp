#include "name_list.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

bool read_name_list(const std::string& list, bool nul, std::vector<std::string>& names,
                    std::string& reason) {
  std::FILE* f = list == "-" ? stdin : std::fopen(list.c_str(), "rb");
  if (f == nullptr) {
    reason = std::strerror(errno);
    return false;
  }
  std::string name;
  const int end = nul ? '\0' : '\n';
  auto add = [&] {
    if (!nul && !name.empty() && name.back() == '\r') name.pop_back();
    if (!name.empty()) names.push_back(name);
    name.clear();
  };
  for (int c; (c = std::getc(f)) != EOF;) {
    if (c == end) {
      add();
    } else {
      name += static_cast<char>(c);
    }
  }
  const bool failed = std::ferror(f) != 0;
  if (f != stdin) std::fclose(f);
  if (failed) {
    reason = "cannot be read";
    return false;
  }
  add();  // the last name may have no end
  return true;
}
