#include "pair_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "numscan.h"

namespace plot {
namespace {

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '\r'; }

// The line as it may be quoted in a message: at most 40 characters, anything
// unprintable shown as '?'.
std::string quoted(const char* first, const char* last) {
  std::string s = "\"";
  for (const char* p = first; p != last && s.size() <= 40; ++p) {
    s += (*p >= ' ' && *p <= '~') ? *p : '?';
  }
  if (last - first > 40) s += "...";
  return s + "\"";
}

// Scans the number at p; on success moves p past it. The number must end at
// a separator or the end of the line.
bool take_number(const char*& p, const char* stop, double& v) {
  const numscan::Result r = numscan::scan(p, stop, v);
  if (r.status != numscan::Status::kOk) return false;
  if (r.next != stop && !is_separator(*r.next)) return false;
  p = r.next;
  return true;
}

}  // namespace

std::string read_pairs(const std::string& path, const std::string& name, std::vector<double>& a,
                       std::vector<double>& b) {
  a.clear();
  b.clear();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return name + ": " + std::strerror(errno);
  std::string text;
  char buf[1 << 16];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  // A directory opens, then fails to read.
  const bool bad = std::ferror(f) != 0;
  const int err = errno;
  std::fclose(f);
  if (bad) return name + ": " + (err != 0 ? std::strerror(err) : "read error");

  const char* p = text.data();
  const char* const end = p + text.size();
  std::size_t line = 0;
  bool data = false;
  while (p != end) {
    ++line;
    const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* stop = eol == nullptr ? end : eol;
    const char* q = p;
    p = eol == nullptr ? end : eol + 1;
    while (q != stop && is_separator(*q)) ++q;
    if (q == stop || *q == '#') continue;
    double v[2];
    const char* start = q;
    int got = 0;
    for (; got < 2; ++got) {
      while (q != stop && is_separator(*q)) ++q;
      if (q == stop || !take_number(q, stop, v[got])) break;
    }
    if (got == 2) {
      data = true;
      a.push_back(v[0]);
      b.push_back(v[1]);
      continue;
    }
    // A header is text before the first number.
    if (!data && got == 0) continue;
    const char* shown_end = stop != start && stop[-1] == '\r' ? stop - 1 : stop;
    return name + ", line " + std::to_string(line) + ": expected two numbers, found " +
           quoted(start, shown_end);
  }
  if (!data) return name + ": no lines of two numbers";
  return "";
}

}  // namespace plot
