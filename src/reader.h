// Time-history input: the two passes over the input file, the transform
// length, the statistics summary and the optional mean removal.
#pragma once

void readdata();
void meanremoval();
