#include "reorder.h"
void reorder() {}
