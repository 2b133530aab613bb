#include "console.h"

#include <cstring>
#include <windows.h>

#include "keywait.h"

namespace {

// Standard output goes through one fixed buffer, in text mode as a Windows
// console program writes it: every line feed leaves as CR LF, also when the
// output is redirected to a file or a pipe. On a console it is written out
// after every message so that each prompt is on screen before a wait.
char out_buf[1 << 16];
std::size_t out_len = 0;
int out_is_console = -1;
// The last character given to standard output: a diagnostic that follows an
// unfinished line of the dialogue in the same console starts a new one.
char out_last = '\n';
bool out_failed = false;  // standard output lost some of the dialogue

bool is_console(HANDLE h) {
  DWORD mode;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

bool stdout_is_console() {
  if (out_is_console < 0) out_is_console = is_console(GetStdHandle(STD_OUTPUT_HANDLE)) ? 1 : 0;
  return out_is_console == 1;
}

// False when the bytes could not all be written.
bool write_all(HANDLE h, const char* s, std::size_t n) {
  // A pipe whose reader has gone fails the write (there is no signal to end
  // the program): the console is lost, the analysis and its files go on.
  if (n == 0) return true;
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return false;
  while (n > 0) {
    const DWORD chunk = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
    DWORD put = 0;
    if (!WriteFile(h, s, chunk, &put, nullptr) || put == 0) return false;
    s += put;
    n -= put;
  }
  return true;
}

void put_byte(char c) {
  if (out_len == sizeof out_buf) console_flush();
  out_buf[out_len++] = c;
}

// Text mode, as a Windows console program writes: CR LF for each line feed.
void write_text(HANDLE h, const char* s, std::size_t n) {
  char buf[1024];
  std::size_t len = 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (len + 2 > sizeof buf) {
      write_all(h, buf, len);
      len = 0;
    }
    if (s[k] == '\n') buf[len++] = '\r';
    buf[len++] = s[k];
  }
  write_all(h, buf, len);
}

}  // namespace

void console_init() {
  // A file name on a drive with no medium in it is a failed open, told in
  // the dialogue, not a system dialogue box that waits for someone.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

void console_write(const char* s, std::size_t n) {
  if (n > 0) out_last = s[n - 1];
  for (std::size_t k = 0; k < n; ++k) {
    if (s[k] == '\n') put_byte('\r');
    put_byte(s[k]);
  }
}

void console_flush() {
  if (!write_all(GetStdHandle(STD_OUTPUT_HANDLE), out_buf, out_len)) out_failed = true;
  out_len = 0;
}

bool console_output_failed() { return out_failed; }

void console_end_message() {
  if (stdout_is_console()) console_flush();
}

void console_error(const char* s, std::size_t n) {
  console_flush();
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (out_last != '\n' && stdout_is_console() && is_console(err)) {
    write_text(err, "\n", 1);
    out_last = '\n';
  }
  write_text(err, s, n);
}

std::size_t console_read_input(char* buf, std::size_t n) {
  // The bytes as they come: from a console a typed line ends in CR LF, and
  // the CR is white space like the LF.
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD got = 0;
  if (in == nullptr || in == INVALID_HANDLE_VALUE ||
      !ReadFile(in, buf, static_cast<DWORD>(n), &got, nullptr)) {
    return 0;
  }
  return got;
}

namespace {

// The console input whose mode the key wait has changed, so that the mode is
// given back also when the window is closed or the user logs off meanwhile.
HANDLE raw_in = INVALID_HANDLE_VALUE;
DWORD saved_mode = 0;

void restore_console() {
  const HANDLE h = raw_in;
  if (h != INVALID_HANDLE_VALUE) SetConsoleMode(h, saved_mode);
}

BOOL WINAPI on_console_event(DWORD) {
  restore_console();
  return FALSE;  // and let the system end the program as it would have
}

}  // namespace

void console_wait_key() {
  console_flush();
  bool pressed = false;
  // No wait when nobody sees the prompt: standard output redirected, or no
  // console at all.
  if (!stdout_is_console()) return;
  const HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr);
  if (in == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  if (!GetConsoleMode(in, &mode)) {
    CloseHandle(in);
    return;
  }
  saved_mode = mode;
  raw_in = in;
  SetConsoleCtrlHandler(on_console_event, TRUE);
  // No line editing, no echo, and Ctrl+C read as a key (processed input off).
  const DWORD raw = mode & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT |
                                              ENABLE_ECHO_INPUT);
  if (SetConsoleMode(in, raw)) {
    for (;;) {
      INPUT_RECORD rec;
      DWORD got = 0;
      if (!ReadConsoleInputW(in, &rec, 1, &got)) break;
      if (got == 0 || rec.EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& e = rec.Event.KeyEvent;
      const KeyRecord k{e.bKeyDown != 0, e.wVirtualKeyCode, e.uChar.UnicodeChar,
                        (e.dwControlKeyState & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0,
                        (e.dwControlKeyState & ENHANCED_KEY) != 0};
      if (key_ends_wait(k)) {
        pressed = true;
        break;
      }
    }
    restore_console();
  }
  SetConsoleCtrlHandler(on_console_event, FALSE);
  raw_in = INVALID_HANDLE_VALUE;
  CloseHandle(in);
  // The next prompt starts on a line of its own.
  if (pressed) write_text(GetStdHandle(STD_OUTPUT_HANDLE), "\n", 1);
}
