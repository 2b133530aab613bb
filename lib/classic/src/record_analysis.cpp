#include "record_analysis.h"

#include "message.h"
#include "reader.h"
#include "reorder.h"
#include "transform.h"
#include "workspace.h"

void analyse_record() {
  if (ws.choice == 1) meanremoval();
  reorder();
  // The reorder used the first m/2 entries of work as scratch, the same ones
  // that the transform's twiddle tables will use; the rest never stopped
  // being zero.
  for (std::uint32_t k = 0; k < ws.m / 2; ++k) ws.work[k] = ComplexSample{0.0f, 0.0f};
  say("\n call function ctfourier ");
  ctfourier();
}
