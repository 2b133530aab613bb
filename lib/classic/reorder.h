// Puts the kept samples into bit-reversed order by even/odd splits.
#pragma once

void reorder();
