/*
 * Appends to names the entries of a list, read whole from standard input when list is "-" and from
 * the named file otherwise, split at NUL or at line feed; empty entries are skipped, and a failed
 * read sets reason and returns false.
 */
#include "name_list.h"

#include <cstdio>

#include "textfile.h"

bool read_name_list(const std::string& list, bool nul, std::vector<std::string>& names,
                    std::string& reason) {
  std::string text;
  if (list == "-") {
    // Standard input is whatever the caller made it: a pipe, most often.
    char buf[1 << 12];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) text.append(buf, n);
    if (std::ferror(stdin) != 0) {
      reason = "cannot be read";
      return false;
    }
  } else {
    InFile f;
    if (!f.open_stream(list)) {
      reason = f.error();
      return false;
    }
    if (!f.read_all(text)) {
      reason = "cannot be read: " + f.error();
      return false;
    }
  }
  const char end = nul ? '\0' : '\n';
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t to = text.find(end, from);
    if (to == std::string::npos) to = text.size();  // the last name may have no end
    std::string name = text.substr(from, to - from);
    // A CR before the line feed goes too, so "a\r\nb" gives a and b.
    if (!nul && !name.empty() && name.back() == '\r') name.pop_back();
    if (!name.empty()) names.push_back(std::move(name));
    from = to + 1;
  }
  return true;
}
