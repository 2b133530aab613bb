// Fewer points, the same picture: of all the points that fall into one pixel
// column, only the lowest and the highest are drawn.
#pragma once

#include <cstddef>
#include <vector>

namespace plot {

// Indices into x and y (of equal size, x in pixels from the axis start) of the
// points to draw, increasing: for each run of consecutive points in the same
// pixel column (floor of x, clamped to 0 .. columns - 1), the index of its
// smallest y and of its largest y, the earlier one first; a column's single
// point is kept as it is. Requires columns > 0.
std::vector<std::size_t> thin_columns(const std::vector<double>& x, const std::vector<double>& y,
                                      int columns);

}  // namespace plot
