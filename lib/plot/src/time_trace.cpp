#include "time_trace.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "record.h"

namespace plot {

namespace {

// Opens the record as the analysis read it: a time column and channels, or
// one column at the rate of the analysis. `channel` is the place of the
// channel named `name` (the first when none is).
std::string open_record(const std::string& path, const std::string& name, double rate_hz,
                        const record::Options& reading, bool at_rate, record::Source& src,
                        std::size_t& channel) {
  record::Options opt;
  opt.decimal_comma = reading.decimal_comma;
  opt.skip_bad_lines = reading.skip_bad_lines;
  opt.time_unit = reading.time_unit;
  opt.time_unit_given = reading.time_unit_given;
  opt.date_order = reading.date_order;
  if (!src.open(path, opt)) return src.error();
  if ((src.fields() == 1 || at_rate) && rate_hz > 0.0) {
    opt.rate = rate_hz;
    if (!src.open(path, opt)) return src.error();
  }
  const auto at = std::find(src.names().begin(), src.names().end(), name);
  channel = at == src.names().end() ? 0 : static_cast<std::size_t>(at - src.names().begin());
  return "";
}

}  // namespace

std::string read_time_trace(const std::string& path, const std::string& channel, double rate_hz,
                            const record::Options& reading, int columns, TimeTrace& out) {
  constexpr std::size_t kRows = 4096;
  std::vector<double> values;
  std::vector<double> times(kRows);
  // Pass 1: the time span. Times not evenly spaced were read by the analysis
  // at its rate (--rate), the time column ignored: so they are here.
  double span = 0.0;
  std::uint64_t n = 0;
  bool at_rate = false;
  for (;;) {
    record::Source src;
    std::size_t c = 0;
    if (std::string why = open_record(path, channel, rate_hz, reading, at_rate, src, c); !why.empty()) {
      return why;
    }
    if (!src.timed() && !(rate_hz > 0.0)) {
      return path + ": one value a line, and no rate to time them by";
    }
    values.resize(kRows * src.channels());
    n = 0;
    while (const std::size_t k = src.read(values.data(), times.data(), kRows)) n += k;
    if (src.uneven() && !at_rate && rate_hz > 0.0) {
      at_rate = true;
      continue;
    }
    if (src.failed()) return src.error();
    if (n == 0) return path + ": no samples";
    out.t0 = src.timed() ? src.first_time() : 0.0;
    out.t1 = src.timed() ? src.last_time() : static_cast<double>(n - 1) / rate_hz;
    span = out.t1 - out.t0;
    break;
  }
  const auto cols = static_cast<std::size_t>(columns);
  out.low.assign(cols, std::nan(""));
  out.high.assign(cols, std::nan(""));
  // Pass 2: each sample into its column.
  record::Source src;
  std::size_t c = 0;
  if (std::string why = open_record(path, channel, rate_hz, reading, at_rate, src, c); !why.empty()) {
    return why;
  }
  const std::size_t nch = src.channels();
  std::uint64_t i = 0;
  while (const std::size_t k = src.read(values.data(), times.data(), kRows)) {
    for (std::size_t r = 0; r < k; ++r, ++i) {
      const double t = src.timed() ? times[r] : static_cast<double>(i) / rate_hz;
      const double v = values[r * nch + c];
      const double at = span > 0.0 ? t / span * static_cast<double>(cols) : 0.0;
      const auto col = std::min(cols - 1, static_cast<std::size_t>(std::max(0.0, at)));
      if (!std::isfinite(v)) continue;
      if (!(out.low[col] <= v)) out.low[col] = v;
      if (!(out.high[col] >= v)) out.high[col] = v;
    }
  }
  return "";
}

}  // namespace plot
