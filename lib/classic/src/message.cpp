/*
 * Renders printf-style formats with the program's own number conversions and sends the result to
 * one of three places: format copies it into a caller's buffer, print streams the pieces to the
 * console and ends the message, and print_note builds a "quarn: " line for standard error. All
 * three go through render, which hands each finished piece of text to a sink. A pointer shared by
 * all of them and set by capture diverts the output: while it is set, print drops its message and
 * print_note appends its line, without the prefix, to that string.
 */
#include "message.h"

#include <atomic>
#include <cstring>

#include "console.h"
#include "numfmt.h"

namespace message {
namespace {

// Walks fmt, handing each piece of finished text to sink(text, length).
template <class Sink>
void render(const char* fmt, const Arg* args, std::size_t nargs, Sink&& sink) {
  std::size_t next = 0;
  const char* p = fmt;
  while (*p != '\0') {
    const char* lit = p;
    while (*p != '\0' && *p != '%') ++p;
    if (p > lit) sink(lit, static_cast<std::size_t>(p - lit));
    if (*p == '\0') break;

    // A conversion: %ld, %s, %W.Pe or %W.Pg.
    const char* conv = p++;
    int width = 0;
    // A precision of -1 means none was given: %ld and %s must have none, and %e and %g need one
    // from 1 to 17.
    int prec = -1;
    while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
    if (*p == '.') {
      ++p;
      prec = 0;
      while (*p >= '0' && *p <= '9') prec = prec * 10 + (*p++ - '0');
    }
    bool is_long = false;
    if (*p == 'l') {
      is_long = true;
      ++p;
    }
    const char conv_char = *p;
    // A '%' at the very end of fmt consumes nothing more, so the conversion is echoed as written
    // and the next loop test stops at the terminator.
    if (conv_char != '\0') ++p;

    const Arg* a = next < nargs ? &args[next] : nullptr;
    char field[numfmt::kMaxField];
    std::size_t n = 0;
    bool done = false;
    // A width above 32 is never converted: the conversion is echoed as written.
    if (a != nullptr && width <= 32) {
      if (conv_char == 'd' && is_long && prec < 0 && a->kind == Arg::Kind::kInt) {
        n = numfmt::fmt_ld(field, a->i, width);
        done = true;
      } else if ((conv_char == 'e' || conv_char == 'g') && !is_long && prec >= 1 && prec <= 17 &&
                 a->kind == Arg::Kind::kReal) {
        n = conv_char == 'e' ? numfmt::fmt_e(field, a->d, width, prec)
                        : numfmt::fmt_g(field, a->d, width, prec);
        done = true;
      } else if (conv_char == 's' && width == 0 && prec < 0 && !is_long &&
                 a->kind == Arg::Kind::kText) {
        sink(a->s, std::strlen(a->s));
        ++next;
        continue;
      }
    }
    if (done) {
      sink(field, n);
      ++next;
    } else {
      // The conversion is echoed from its '%' to here and next stays put, so its argument goes to
      // the next conversion; "%5d" with an int, lacking the 'l', prints literally as "%5d".
      sink(conv, static_cast<std::size_t>(p - conv));
    }
  }
}

}  // namespace

std::size_t format(char* out, std::size_t cap, const char* fmt, const Arg* args,
                   std::size_t nargs) {
  std::size_t len = 0;
  render(fmt, args, nargs, [&](const char* s, std::size_t n) {
    // take never exceeds room, so len stops at cap: once the buffer is full, later pieces copy
    // nothing and the returned length is cap.
    const std::size_t room = cap - len;
    const std::size_t take = n < room ? n : room;
    std::memcpy(out + len, s, take);
    len += take;
  });
  return len;
}

namespace {
std::atomic<std::string*> captured{nullptr};
}

void capture(std::string* notes) { captured.store(notes, std::memory_order_relaxed); }

void print(const char* fmt, const Arg* args, std::size_t nargs) {
  if (captured.load(std::memory_order_relaxed) != nullptr) return;
  render(fmt, args, nargs, [](const char* s, std::size_t n) { console_write(s, n); });
  console_end_message();
}

void print_note(const char* fmt, const Arg* args, std::size_t nargs) {
  static constexpr char kPrefix[] = "quarn: ";
  char line[1024];
  std::size_t n = sizeof kPrefix - 1;
  std::memcpy(line, kPrefix, n);
  // A line end always fits: the message is cut short of it when it must be.
  n += format(line + n, sizeof line - n - 1, fmt, args, nargs);
  line[n++] = '\n';
  if (std::string* notes = captured.load(std::memory_order_relaxed)) {
    // The line goes out without its prefix and keeps its line end.
    notes->append(line + sizeof kPrefix - 1, n - (sizeof kPrefix - 1));
    return;
  }
  console_error(line, n);
}

}  // namespace message
