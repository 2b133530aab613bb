/*
 * ctfourier has an empty body here, so calling it does nothing.
 */
#include "transform.h"
void ctfourier() {}
