// The console: standard output (written out at once when it is a terminal,
// buffered otherwise), standard error for diagnostics, standard input read a
// character at a time, and the closing key wait, read from the terminal
// itself.
#pragma once

#include <cstddef>

// The program's process-wide console settings; called once, first thing in
// main. (A library user that is not the program makes its own.)
void console_init();

void console_write(const char* s, std::size_t n);
// Writes out what standard output holds; when it is a terminal this happens
// after every message anyway.
void console_flush();
// True once any of standard output could not be written.
bool console_output_failed();
// Marks the end of one message: on a terminal it is written out now.
void console_end_message();

// Writes one diagnostic to standard error at once, after whatever standard
// output holds, so that on a shared terminal the two keep their order. When
// both are terminals and the dialogue's line is unfinished, the diagnostic
// starts on a line of its own.
void console_error(const char* s, std::size_t n);

// Next character of standard input, or -1 at its end (or on a read error).
int console_getc();
// Puts one character back; it is the next one console_getc returns.
void console_ungetc(int c);
// The platform's read of standard input, the bytes as they come, for
// console_getc: at most n bytes into buf; the number read, 0 at its end or on
// an error.
std::size_t console_read_input(char* buf, std::size_t n);

// Waits for one key press on the terminal, raw and without echo, when
// standard output is a terminal (the prompt is on screen); then ends the
// prompt's line on standard output. Ctrl+C is a key like any other, and a
// function or cursor key's whole escape sequence is consumed. Returns at once
// when standard output is not a terminal, or there is no terminal to read.
// The terminal's mode is restored on every path.
void console_wait_key();
