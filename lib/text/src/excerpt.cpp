/*
 * Escapes bytes for display. excerpt copies the start of one line into the caller's buffer, takes
 * at most kExcerptChars input bytes, always NUL-terminates, and adds "..." when more follows;
 * escaped converts a whole string.
 */
#include "excerpt.h"

#include <cassert>
#include <cstring>

std::size_t excerpt(const char* first, const char* last, char* out, std::size_t cap) {
  assert(cap >= 1);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t n = 0;
  const char* p = first;
  for (std::size_t taken = 0; p != last && taken < kExcerptChars; ++p, ++taken) {
    const auto c = static_cast<unsigned char>(*p);
    // Stops at LF or CRLF; a lone CR is written as \r.
    if (c == '\n' || (c == '\r' && p + 1 != last && p[1] == '\n')) break;
    char esc[4];
    std::size_t len = 2;
    esc[0] = '\\';
    if (c == '\\') {
      esc[1] = '\\';
    } else if (c == '\t') {
      esc[1] = 't';
    } else if (c == '\r') {
      esc[1] = 'r';
    } else if (c >= 0x20 && c < 0x7f) {
      esc[0] = static_cast<char>(c);
      len = 1;
    } else {
      esc[1] = 'x';
      esc[2] = kHex[c >> 4];
      esc[3] = kHex[c & 15];
      len = 4;
    }
    // Keeps room for the NUL and drops an escape that would not fit whole, with no ellipsis: cap
    // 5, n 2 and a 4-byte escape give 6 >= 5, returning 2.
    if (n + len >= cap) {
      out[n] = '\0';
      return n;
    }
    std::memcpy(out + n, esc, len);
    n += len;
  }
  const bool goes_on = p != last && *p != '\n' && !(*p == '\r' && p + 1 != last && p[1] == '\n');
  // The ellipsis is written only when it still fits before the NUL.
  if (goes_on && n + 3 < cap) {
    std::memcpy(out + n, "...", 3);
    n += 3;
  }
  out[n] = '\0';
  return n;
}

std::string escaped(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c >= 0x20 && c < 0x7f) {
      out += ch;
    } else if (c >= 0x80) {
      out += ch;  // UTF-8 names stay readable; the terminal acts on none of them
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}
