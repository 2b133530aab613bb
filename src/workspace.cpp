#include "workspace.h"

#include <cmath>

Workspace ws;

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
