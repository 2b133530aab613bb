#include "numscan.h"
