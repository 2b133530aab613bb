// Cosine and sine for the transform's twiddle factors, the project's own, so
// that every platform gets the same bits: a system's own functions differ
// (some use the x87 unit, whose reduction by pi is only 66 bits long).
#pragma once

// The cosine and sine of x, for 0 <= x <= pi (any |x| below about 2^19
// works), each within one unit in the last place, the same bits everywhere.
void cos_sin(double x, double& c, double& s);
