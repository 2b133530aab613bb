// The radix-2 decimation-in-time transform of the kept samples, in place.
#pragma once

// The header, the stages and their lines, then the spectra (outspectra).
void ctfourier();

// ctfourier without the hand-over to the spectra, for measuring the transform.
void ctstages();
