// The radix-2 decimation-in-time transform of the kept samples, in place.
#pragma once

void ctfourier();
