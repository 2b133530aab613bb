/*
 * outspectra has an empty body here, so calling it does nothing.
 */
#include "spectra.h"
void outspectra() {}
