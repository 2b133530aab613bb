// Any bytes as a column file, read with a small buffer and a large one: the
// column reader must neither crash nor overrun, and where every line fits the
// small buffer both must give the same rows, line numbers and error.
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
  std::string error;
};

Seen read_all(std::size_t cap, const char* text, std::size_t size, const unsigned* picked,
              std::size_t npicked) {
  columns::Reader r(cap);
  r.open_text(text, size, {picked, npicked});
  Seen s;
  while (r.next()) {
    s.values.insert(s.values.end(), r.values(), r.values() + r.width());
    s.lines.push_back(r.line());
    if (r.line() == 0 || r.line() > size + 1) __builtin_trap();
  }
  s.error = r.error().message();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  // The first bytes choose the buffer and the columns; the rest is the file.
  const std::size_t cap = 16 + data[0] % 64;
  const unsigned picked[2] = {1u + data[1] % 4u, 1u + data[2] % 4u};
  const std::size_t npicked = 1 + (data[1] >> 7);
  const char* text = reinterpret_cast<const char*>(data + 3);
  const std::size_t n = size - 3;

  const Seen small = read_all(cap, text, n, picked, npicked);
  std::size_t longest = 0;
  for (std::size_t i = 0, start = 0; i <= n; ++i) {
    if (i == n || text[i] == '\n') {
      longest = std::max(longest, i - start + 1);
      start = i + 1;
    }
  }
  if (longest < cap) {
    const Seen large = read_all(4096, text, n, picked, npicked);
    if (small.values.size() != large.values.size() ||
        small.lines != large.lines || small.error != large.error) {
      __builtin_trap();
    }
    for (std::size_t i = 0; i < small.values.size(); ++i) {
      if (std::memcmp(&small.values[i], &large.values[i], sizeof(double)) != 0) __builtin_trap();
    }
  }
  return 0;
}
