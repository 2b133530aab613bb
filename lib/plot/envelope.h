// The envelope of many records on one frequency grid: line by line, the
// lowest, the highest and the median level, for a page that draws a campaign
// as one band rather than a curve per record.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "verdict.h"

namespace plot {

struct Envelope {
  std::vector<double> freq;  // the records' common lines, Hz
  std::vector<double> low;   // per line, of the records' positive, finite values;
  std::vector<double> high;  // NaN where no record has one
  std::vector<double> median;
};

// The envelope of the records, every one of which must have the first's
// frequencies. Returns "" or, when one does not, which and why.
std::string envelope_of(const std::vector<Record>& records, Envelope& out);

}  // namespace plot
