#include "console.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Standard output goes through one fixed buffer; on a terminal it is written
// out after every message so that each prompt is on screen before a wait.
char out_buf[1 << 16];
std::size_t out_len = 0;
int out_is_tty = -1;
// The last character given to standard output: a diagnostic that follows an
// unfinished line of the dialogue on the same terminal starts a new one.
char out_last = '\n';

bool stdout_is_tty() {
  if (out_is_tty < 0) out_is_tty = isatty(STDOUT_FILENO) ? 1 : 0;
  return out_is_tty == 1;
}

// False when the bytes could not all be written.
bool write_all(int fd, const char* s, std::size_t n) {
  while (n > 0) {
    const ssize_t put = ::write(fd, s, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    s += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

// Standard output lost some of the dialogue (a full disk, a closed
// descriptor, a pipe whose reader has gone).
bool out_failed = false;

}  // namespace

void console_init() {
  // Standard output may be a pipe whose reader has gone (quarn < answers |
  // head): the analysis and its result files matter more than the console,
  // so a broken pipe must not end the run half-way through writing them.
  signal(SIGPIPE, SIG_IGN);
}

void console_write(const char* s, std::size_t n) {
  if (n > 0) out_last = s[n - 1];
  if (n >= sizeof out_buf - out_len) {
    console_flush();
    if (n >= sizeof out_buf) {
      if (!write_all(STDOUT_FILENO, s, n)) out_failed = true;
      return;
    }
  }
  std::memcpy(out_buf + out_len, s, n);
  out_len += n;
}

void console_flush() {
  if (!write_all(STDOUT_FILENO, out_buf, out_len)) out_failed = true;
  out_len = 0;
}

bool console_output_failed() { return out_failed; }

void console_end_message() {
  if (stdout_is_tty()) console_flush();
}

void console_error(const char* s, std::size_t n) {
  console_flush();
  if (out_last != '\n' && stdout_is_tty() && isatty(STDERR_FILENO)) {
    write_all(STDERR_FILENO, "\n", 1);
    out_last = '\n';
  }
  write_all(STDERR_FILENO, s, n);
}

std::size_t console_read_input(char* buf, std::size_t n) {
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, buf, n);
    if (got < 0 && errno == EINTR) continue;
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }
}

namespace {

// The terminal the key wait has put into raw mode, so that a signal that ends
// the program can give the terminal back its mode first.
volatile sig_atomic_t raw_fd = -1;
struct termios saved_mode;

void restore_terminal() {
  if (raw_fd >= 0) tcsetattr(raw_fd, TCSAFLUSH, &saved_mode);
}

void on_fatal_signal(int sig) {
  restore_terminal();
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

void console_wait_key() {
  console_flush();
  // Nobody sees a prompt that went into a file or a pipe: no wait for it.
  if (!stdout_is_tty()) return;
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;  // no terminal: the wait ends at once
  struct termios mode;
  if (tcgetattr(fd, &mode) != 0) {
    ::close(fd);
    return;
  }
  saved_mode = mode;
  // Ctrl+C, Ctrl+Z and Ctrl+\ arrive as keys (no ISIG); no echo, no line
  // editing, no flow control keys, one byte at a time.
  mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
  mode.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | IGNCR | ISTRIP));
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;

  struct sigaction act;
  struct sigaction old_term;
  struct sigaction old_hup;
  struct sigaction old_int;
  std::memset(&act, 0, sizeof act);
  act.sa_handler = on_fatal_signal;
  sigemptyset(&act.sa_mask);
  sigaction(SIGTERM, &act, &old_term);
  sigaction(SIGHUP, &act, &old_hup);
  sigaction(SIGINT, &act, &old_int);
  raw_fd = fd;
  if (tcsetattr(fd, TCSANOW, &mode) == 0) {
    unsigned char key[64];
    ssize_t got;
    do {
      got = ::read(fd, key, sizeof key);
    } while (got < 0 && errno == EINTR);
    // A function or cursor key sends an escape sequence: take the rest of it
    // too, so none of it is left for the shell.
    if (got > 0 && key[0] == 0x1b) {
      struct pollfd pfd = {fd, POLLIN, 0};
      while (poll(&pfd, 1, 30) > 0 && ::read(fd, key, sizeof key) > 0) {
      }
    }
    restore_terminal();
    // The shell's prompt starts on a line of its own.
    if (got > 0) write_all(STDOUT_FILENO, "\n", 1);
  }
  raw_fd = -1;
  sigaction(SIGTERM, &old_term, nullptr);
  sigaction(SIGHUP, &old_hup, nullptr);
  sigaction(SIGINT, &old_int, nullptr);
  ::close(fd);
}
