// Any bytes as a column file, in any of the reader's modes, read in blocks
// with a small buffer (two threads, the buffer split at every place) and row by
// row with a large one (one thread): the reader must neither crash nor
// overrun, and where every line fits the small buffer both must give the same
// rows, line numbers, counts, names and error.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "columns.h"

namespace {

struct Seen {
  std::vector<double> values;
  std::vector<std::uint64_t> lines;
  std::vector<std::string> names;
  std::string error, first_bad;
  std::uint64_t bad = 0, comments = 0, blanks = 0, headers = 0;
  std::size_t fields = 0;
  bool bom = false;
};

void finish(const columns::Reader& r, Seen& s) {
  s.names = r.header_names();
  s.error = r.error().message();
  s.first_bad = r.first_bad().message();
  s.bad = r.bad_lines();
  s.comments = r.comment_lines();
  s.blanks = r.blank_lines();
  s.headers = r.header_lines();
  s.fields = r.fields();
  s.bom = r.bom();
}

Seen by_rows(const char* text, std::size_t size, std::span<const unsigned> picked,
             const columns::Options& opt) {
  columns::Reader r(4096);
  r.open_text(text, size, picked, opt);
  Seen s;
  while (r.next()) {
    s.values.insert(s.values.end(), r.values(), r.values() + r.width());
    s.lines.push_back(r.line());
    if (r.line() == 0 || r.line() > size + 1) __builtin_trap();
  }
  finish(r, s);
  return s;
}

Seen by_blocks(std::size_t cap, std::size_t block, const char* text, std::size_t size,
               std::span<const unsigned> picked, const columns::Options& opt) {
  columns::Reader r(cap);
  r.open_text(text, size, picked, opt);
  Seen s;
  if (!r.head()) {
    finish(r, s);
    return s;
  }
  const std::size_t w = r.width();
  std::vector<double> out(block * w);
  std::vector<std::uint64_t> lines(block);
  while (const std::size_t n = r.read(out.data(), lines.data(), block)) {
    if (n > block) __builtin_trap();
    s.values.insert(s.values.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n * w));
    s.lines.insert(s.lines.end(), lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(n));
  }
  finish(r, s);
  return s;
}

bool same(const Seen& a, const Seen& b) {
  if (a.values.size() != b.values.size() ||
      (!a.values.empty() &&
       std::memcmp(a.values.data(), b.values.data(), a.values.size() * sizeof(double)) != 0)) {
    return false;
  }
  return a.lines == b.lines && a.names == b.names && a.error == b.error &&
         a.first_bad == b.first_bad && a.bad == b.bad && a.comments == b.comments &&
         a.blanks == b.blanks && a.headers == b.headers && a.fields == b.fields && a.bom == b.bom;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  // The first bytes choose the buffer, the block, the columns and the modes;
  // the rest is the file.
  const std::size_t cap = 16 + data[0] % 64;
  const std::size_t block = 1 + data[4] % 8;
  const unsigned picked[2] = {1u + data[1] % 4u, 1u + data[2] % 4u};
  const std::size_t npicked = (data[1] >> 6) % 3;  // none picked: every column
  columns::Options opt;
  opt.decimal_comma = (data[3] & 1) != 0;
  opt.skip_bad_lines = (data[3] & 2) != 0;
  if ((data[3] & 4) != 0) opt.time_columns.push_back(1u + (data[3] >> 3) % 3u);
  opt.date_order = static_cast<columns::DateOrder>((data[3] >> 5) % 3u);
  const char* text = reinterpret_cast<const char*>(data + 5);
  const std::size_t n = size - 5;
  const std::span<const unsigned> cols(picked, npicked);

  const Seen small = by_blocks(cap, block, text, n, cols, opt);
  std::size_t longest = 0;
  for (std::size_t i = 0, start = 0; i <= n; ++i) {
    if (i == n || text[i] == '\n') {
      longest = std::max(longest, i - start + 1);
      start = i + 1;
    }
  }
  // UTF-16 with its mark is read as UTF-8, where a line may be half as long
  // again as its units: the whole text, so converted, bounds every line.
  if (n >= 2 && ((text[0] == '\xFF' && text[1] == '\xFE') || (text[0] == '\xFE' && text[1] == '\xFF'))) {
    longest = (n - 2) / 2 * 3 + 4;
  }
  if (longest < cap && !same(small, by_rows(text, n, cols, opt))) __builtin_trap();
  return 0;
}
