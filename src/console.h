// The console: standard output (written out at once when it is a terminal,
// buffered otherwise), standard input read a character at a time, and the
// closing key wait, read from the terminal itself.
#pragma once

#include <cstddef>

void console_write(const char* s, std::size_t n);
// Writes out what standard output holds; when it is a terminal this happens
// after every message anyway.
void console_flush();
// Marks the end of one message: on a terminal it is written out now.
void console_end_message();

// Next character of standard input, or -1 at its end (or on a read error).
int console_getc();
// Puts one character back; it is the next one console_getc returns.
void console_ungetc(int c);

// Waits for one key press on the terminal, raw and without echo; Ctrl+C is a
// key like any other, and a function or cursor key's whole escape sequence
// is consumed. Returns at once when there is no terminal. The terminal's
// mode is restored on every path.
void console_wait_key();
