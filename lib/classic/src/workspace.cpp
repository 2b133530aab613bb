#include "workspace.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace {
// The processor's large pages, 2 MiB, where the system offers them to any
// program; a page elsewhere (set by the build: Windows objects cannot be
// aligned to more than 8 KiB).
constexpr std::size_t kLargePage = QUARN_WORKSPACE_ALIGN;
}  // namespace

// Aligned to a large page, so that the arrays can be mapped as a few large
// pages rather than a thousand small ones (see prefault).
alignas(kLargePage) Workspace ws;

namespace {
// Start-up constants, computed after the standard library is up and before
// main runs: pi first, then tpi from the stored pi.
struct StartUp {
  StartUp() {
    ws.pi = std::atan2(0.0, -1.0);
    ws.tpi = 2.0 * ws.pi;
  }
};
StartUp start_up;
}  // namespace

void reset_workspace() {
  std::memset(ws.samples, 0, sizeof ws.samples);
  std::memset(ws.work, 0, sizeof ws.work);
  std::memset(ws.scratch, 0, sizeof ws.scratch);
  ws.ns = ws.m = ws.nstages = 0;
  ws.tfirst = ws.tlast = ws.dt = ws.sr = ws.tspan = ws.df = 0.0;
  ws.ave = ws.rms = ws.sd = ws.kurtosis = 0.0;
  ws.choice = 0;
}
