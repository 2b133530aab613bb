/*
 * Reduces a curve to at most two points per pixel column. For each run of consecutive points in
 * the same column, it keeps the indices of the lowest and highest y, in their original order.
 */
#include "thinning.h"

#include <cassert>
#include <cmath>

namespace plot {
namespace {

long column_of(double x, int columns) {
  // NaN and negative x go to column 0, and x at or beyond columns goes to the last column.
  if (!(x >= 0.0)) return 0;
  const double c = std::floor(x);
  return c >= columns ? columns - 1 : static_cast<long>(c);
}

}  // namespace

std::vector<std::size_t> thin_columns(const std::vector<double>& x, const std::vector<double>& y,
                                      int columns) {
  assert(x.size() == y.size() && columns > 0);
  std::vector<std::size_t> keep;
  const std::size_t n = x.size();
  std::size_t i = 0;
  while (i < n) {
    const long col = column_of(x[i], columns);
    std::size_t lo = i;
    std::size_t hi = i;
    std::size_t j = i + 1;
    for (; j < n && column_of(x[j], columns) == col; ++j) {
      if (y[j] < y[lo]) lo = j;
      if (y[j] > y[hi]) hi = j;
    }
    // When every y in the run is equal, lo and hi stay at the first index and only one point is
    // kept.
    keep.push_back(lo < hi ? lo : hi);
    if (lo != hi) keep.push_back(lo < hi ? hi : lo);
    i = j;
  }
  return keep;
}

}  // namespace plot
