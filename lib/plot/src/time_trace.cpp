#include "time_trace.h"

#include <cmath>
#include <vector>

#include "columns.h"
#include "spectrum_file.h"
#include "textfile.h"

namespace plot {

namespace {

// The file's columns: how many the first data line has, and which one holds
// `channel` by the header's names (0 when none does).
void layout_of(const std::string& path, const std::string& channel, unsigned& fields, unsigned& named) {
  fields = 0;
  named = 0;
  InFile f;
  if (!f.open(path)) return;  // the reader below says why
  std::string line;
  std::vector<std::string> header;
  while (f.read_line(line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] == '#') continue;
    const char c = line[at];
    const bool number = (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
    std::vector<std::string> parts;
    if (line.find_first_of(",;") != std::string::npos) {
      split_csv(line, parts);
    } else {
      std::string cur;
      for (const char ch : line + " ") {
        if (ch == ' ' || ch == '\t') {
          if (!cur.empty()) parts.push_back(cur);
          cur.clear();
        } else {
          cur += ch;
        }
      }
    }
    if (!number) {
      header = parts;
      continue;
    }
    fields = static_cast<unsigned>(parts.size());
    break;
  }
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (header[i] == channel) named = static_cast<unsigned>(i + 1);
  }
}

}  // namespace

std::string read_time_trace(const std::string& path, const std::string& channel, double rate_hz,
                            int columns, TimeTrace& out) {
  unsigned fields = 0;
  unsigned named = 0;
  layout_of(path, channel, fields, named);
  const bool timed = fields >= 2;
  if (!timed && !(rate_hz > 0.0)) return path + ": one value a line, and no rate to time them by";
  std::vector<unsigned> picked;
  if (timed) picked = {1, named > 1 ? named : 2};
  else picked = {1};

  // Pass 1: the time span.
  double t0 = HUGE_VAL;
  double t1 = -HUGE_VAL;
  std::uint64_t n = 0;
  {
    columns::Reader reader;
    if (reader.open(path.c_str(), picked)) {
      while (reader.next()) {
        const double t = timed ? reader.values()[0] : static_cast<double>(n) / rate_hz;
        t0 = std::min(t0, t);
        t1 = std::max(t1, t);
        ++n;
      }
      reader.close();
    }
    if (reader.error().kind != columns::Error::Kind::kNone) {
      const columns::Error& e = reader.error();
      return path + (e.line != 0 ? ":" : ": ") + e.message();
    }
  }
  if (n == 0) return path + ": no samples";
  out.t0 = t0;
  out.t1 = t1;
  const auto cols = static_cast<std::size_t>(columns);
  out.low.assign(cols, std::nan(""));
  out.high.assign(cols, std::nan(""));
  // Pass 2: each sample into its column.
  columns::Reader reader;
  std::uint64_t i = 0;
  if (reader.open(path.c_str(), picked)) {
    while (reader.next()) {
      const double t = timed ? reader.values()[0] : static_cast<double>(i) / rate_hz;
      const double v = reader.values()[timed ? 1 : 0];
      ++i;
      const double at = t1 > t0 ? (t - t0) / (t1 - t0) * static_cast<double>(cols) : 0.0;
      const auto c = std::min(cols - 1, static_cast<std::size_t>(std::max(0.0, at)));
      if (!std::isfinite(v)) continue;
      if (!(out.low[c] <= v)) out.low[c] = v;
      if (!(out.high[c] >= v)) out.high[c] = v;
    }
    reader.close();
  }
  return "";
}

}  // namespace plot
