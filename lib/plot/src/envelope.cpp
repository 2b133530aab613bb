/*
 * Takes, for records that share one frequency grid, the lowest, highest and median value at each
 * frequency line. It first checks that every record's frequency vector equals the first one's
 * exactly, and returns a message naming the first record that differs. An empty list of records
 * gives an empty envelope and "".
 */
#include "envelope.h"

#include <algorithm>
#include <cmath>

namespace plot {

std::string envelope_of(const std::vector<Record>& records, Envelope& out) {
  out = {};
  if (records.empty()) return "";
  const std::vector<double>& freq = records[0].freq;
  for (const Record& r : records) {
    if (r.freq != freq) {
      return r.name + ": its frequency lines are not those of " + records[0].name +
             ": an envelope is taken line by line, over records of one frequency grid";
    }
  }
  out.freq = freq;
  const std::size_t n = freq.size();
  out.low.assign(n, std::nan(""));
  out.high.assign(n, std::nan(""));
  out.median.assign(n, std::nan(""));
  std::vector<double> at;
  at.reserve(records.size());
  for (std::size_t i = 0; i < n; ++i) {
    at.clear();
    for (const Record& r : records) {
      const double v = r.value[i];
      if (v > 0.0 && std::isfinite(v)) at.push_back(v);
    }
    // A line where no record has a positive, finite value keeps NaN in all three outputs.
    if (at.empty()) continue;
    std::sort(at.begin(), at.end());
    const std::size_t m = at.size();
    out.low[i] = at.front();
    out.high[i] = at.back();
    // The mean of the middle two of an even count, halved first so that it
    // cannot overflow.
    out.median[i] = m % 2 == 1 ? at[m / 2] : at[m / 2 - 1] / 2.0 + at[m / 2] / 2.0;
  }
  return "";
}

}  // namespace plot
