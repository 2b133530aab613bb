// Console messages, printed from printf-style formats with this program's own
// number conversions: %ld, %s, %W.Pe and %W.Pg.
#pragma once

#include <cstddef>
#include <string>

namespace message {

struct Arg {
  enum class Kind { kInt, kReal, kText };
  Kind kind;
  long i = 0;
  double d = 0.0;
  const char* s = nullptr;
  Arg(long v) : kind(Kind::kInt), i(v) {}
  Arg(unsigned v) : kind(Kind::kInt), i(static_cast<long>(v)) {}
  Arg(int v) : kind(Kind::kInt), i(v) {}
  Arg(double v) : kind(Kind::kReal), d(v) {}
  Arg(const char* v) : kind(Kind::kText), s(v) {}
};

// Formats fmt with args into out (at most cap bytes); returns the length.
// A conversion that lacks its argument, or has one of the wrong kind,
// is written as it stands.
std::size_t format(char* out, std::size_t cap, const char* fmt, const Arg* args,
                   std::size_t nargs);

void print(const char* fmt, const Arg* args, std::size_t nargs);
// Prints one diagnostic line on standard error: "quarn: ", the message and a
// line end.
void print_note(const char* fmt, const Arg* args, std::size_t nargs);

// For a driver that runs the analysis routines without the console dialogue:
// while notes is not null, messages are dropped and each diagnostic line is
// appended to *notes instead (without the program's name). Null: back to the
// console.
void capture(std::string* notes);

}  // namespace message

// Prints one message to the console.
inline void say(const char* fmt) { message::print(fmt, nullptr, 0); }
template <class... A>
void say(const char* fmt, A... a) {
  const message::Arg args[] = {message::Arg(a)...};
  message::print(fmt, args, sizeof...(A));
}

// Prints one diagnostic line to standard error, after the dialogue so far.
inline void note(const char* fmt) { message::print_note(fmt, nullptr, 0); }
template <class... A>
void note(const char* fmt, A... a) {
  const message::Arg args[] = {message::Arg(a)...};
  message::print_note(fmt, args, sizeof...(A));
}
