// Time-history input: the two passes over the input file, the transform
// length, the statistics summary and the optional mean removal, and the
// diagnostics that say what was read and what was not.
#pragma once

#include <cstdint>

class InFile;

void readdata();
void meanremoval();

// std::pow(x, 4.0) of a float amplitude x widened to double, to the bit;
// mostly without calling the power function. Used by the statistics.
double fourth_power(double x);

// Skips white space in the input file; false when the end of the file comes
// first.
bool skip_space(InFile& in);

// One read of the pattern " %lf %f " from the input file: returns how many
// conversions succeeded (0, 1 or 2). time is written when the first
// succeeded, amplitude when both did; when one failed, failed_at is the file
// offset where the text in its place begins (the file's size at its end).
int read_record(InFile& in, double& time, float& amplitude, std::uint64_t& failed_at);
