// Any bytes as the input file: the reader must neither crash nor overrun,
// and must leave m, nstages and ns within their bounds.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console.h"
#include "reader.h"
#include "workspace.h"
#include "workspace_reset.h"

namespace {
char path[64];
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);  // the reader's messages; libFuzzer reports on stderr
  close(null);
  std::snprintf(path, sizeof path, "/tmp/quarn-fuzz-reader-%d", static_cast<int>(getpid()));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return 0;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t put = write(fd, data + done, size - done);
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  close(fd);

  reset_workspace();
  if (!ws.input.open(path)) return 0;
  readdata();
  console_flush();
  const bool ok = ws.m >= 1 && ws.m <= kMaxSamples && (ws.m & (ws.m - 1)) == 0 &&
                  (1u << ws.nstages) == ws.m && ws.ns <= ws.m && !ws.input.is_open();
  if (!ok) std::abort();
  return 0;
}
