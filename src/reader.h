// Time-history input: the two passes over the input file, the transform
// length, the statistics summary and the optional mean removal.
#pragma once

void readdata();
void meanremoval();

// std::pow(x, 4.0) of a float amplitude x widened to double, to the bit;
// mostly without calling the power function. Used by the statistics.
double fourth_power(double x);
