// The workspace as a fresh process finds it, for tests, benchmarks and fuzz
// targets that run the analysis routines many times in one process.
#pragma once

#include <cstring>

#include "workspace.h"

// Clears the sample, work and scratch arrays, the counts and every value the
// reader and the spectra leave. The start-up constants (pi, tpi) and the
// files are left as they are.
inline void reset_workspace() {
  std::memset(ws.samples, 0, sizeof ws.samples);
  std::memset(ws.work, 0, sizeof ws.work);
  std::memset(ws.scratch, 0, sizeof ws.scratch);
  ws.ns = ws.m = ws.nstages = 0;
  ws.tfirst = ws.tlast = ws.dt = ws.sr = ws.tspan = ws.df = 0.0;
  ws.ave = ws.rms = ws.sd = ws.kurtosis = 0.0;
  ws.choice = 0;
}
