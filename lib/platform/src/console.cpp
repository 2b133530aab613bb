// The console's standard input, read a character at a time through one
// fixed buffer; the platform files supply the reads.
#include "console.h"

namespace {

char in_buf[1 << 12];
std::size_t in_pos = 0;
std::size_t in_len = 0;
bool in_end = false;
int pushed_back = -1;

}  // namespace

int console_getc() {
  if (pushed_back >= 0) {
    const int c = pushed_back;
    pushed_back = -1;
    return c;
  }
  if (in_pos == in_len) {
    if (in_end) return -1;
    console_flush();  // whatever was asked is on screen before we wait
    in_len = console_read_input(in_buf, sizeof in_buf);
    in_pos = 0;
    if (in_len == 0) {
      in_end = true;
      return -1;
    }
  }
  return static_cast<unsigned char>(in_buf[in_pos++]);
}

void console_ungetc(int c) { pushed_back = c; }
