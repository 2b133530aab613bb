/*
 * Turns UTF-16 bytes into UTF-8 and recognises UTF-16 by its byte-order mark, or without one by
 * its NUL bytes. utf16_to_utf8 returns how many bytes it used, so a caller reading in blocks can
 * carry a split surrogate into the next block. text_as_utf8 applies the mark checks and that
 * conversion to a whole text in memory.
 */
#include "utf16.h"

#include <cstdint>

#include "columns.h"

namespace columns {
namespace {

// Chooses 1 to 4 bytes by the code point's range; U+00E9 gives 0xC3 then 0xA9.
void put_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::size_t utf16_to_utf8(const char* raw, std::size_t n, bool le, bool at_end, std::string& out) {
  auto unit = [&](std::size_t at) {
    const auto b0 = static_cast<unsigned char>(raw[at]);
    const auto b1 = static_cast<unsigned char>(raw[at + 1]);
    return static_cast<std::uint32_t>(le ? b0 | (b1 << 8) : (b0 << 8) | b1);
  };
  std::size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    const std::uint32_t u = unit(i);
    // A high surrogate joins with the next unit: 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = U+1F600.
    if (u >= 0xD800 && u < 0xDC00) {
      if (i + 4 > n) {
        if (!at_end) break;  // its other half comes with the next block
        put_utf8(out, 0xFFFD);
        continue;
      }
      const std::uint32_t v = unit(i + 2);
      if (v >= 0xDC00 && v < 0xE000) {
        put_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
        i += 2;
      } else {
        // v is not taken here, so the next round decodes it on its own.
        put_utf8(out, 0xFFFD);
      }
    } else if (u >= 0xDC00 && u < 0xE000) {
      put_utf8(out, 0xFFFD);
    } else {
      put_utf8(out, u);
    }
  }
  // Any odd last byte, and a held-back high surrogate, are not counted, so the caller keeps them
  // for the next block.
  return i;
}

int utf16_mark(const char* data, std::size_t n) {
  if (n < 2) return 0;
  if (data[0] == '\xFF' && data[1] == '\xFE') return 1;
  if (data[0] == '\xFE' && data[1] == '\xFF') return 2;
  return 0;
}

bool unmarked_utf16(const char* data, std::size_t n) {
  return n >= 4 && ((data[0] != 0 && data[1] == 0 && data[2] != 0 && data[3] == 0) ||
                    (data[0] == 0 && data[1] != 0 && data[2] == 0 && data[3] != 0));
}

bool text_as_utf8(std::string& text, std::string& reason) {
  const int mark = utf16_mark(text.data(), text.size());
  if (mark == 0) {
    if (!unmarked_utf16(text.data(), text.size())) return true;
    reason = kUnmarkedUtf16;
    return false;
  }
  // With an odd size, the last byte could never be decoded, so the whole text is refused.
  if (text.size() % 2 != 0) {
    reason = kOddUtf16;
    return false;
  }
  std::string out;
  out.reserve(text.size());
  // Starts after the two mark bytes, and at_end is true, so a lone high surrogate at the end
  // becomes U+FFFD.
  utf16_to_utf8(text.data() + 2, text.size() - 2, mark == 1, true, out);
  text.swap(out);
  return true;
}

}  // namespace columns
