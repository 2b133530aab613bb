/*
 * Checks excerpt, which turns the start of a text into a printable one-line string: the line ends
 * at LF or CR LF, control and high bytes become \xNN escapes, a backslash is doubled, and a line
 * that goes on past the room gets "...". excerpt_of wraps every call in a sentinel-filled buffer,
 * so each case also proves the result ends in a NUL and stays within cap.
 */
#include "excerpt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string excerpt_of(const std::string& text, std::size_t cap = kExcerptSize) {
  char out[kExcerptSize + 8];
  // Every byte starts as '#', so a write at out[cap] or beyond shows as a changed sentinel; the 8
  // spare bytes keep one sentinel past cap even when cap is kExcerptSize.
  std::memset(out, '#', sizeof out);
  const std::size_t n = excerpt(text.data(), text.data() + text.size(), out, cap);
  // n counts the characters without the terminating NUL, so it must stay below cap to leave room
  // for it.
  EXPECT_LT(n, cap);
  EXPECT_EQ(out[n], '\0');
  EXPECT_EQ(out[cap], '#') << "wrote beyond cap";
  return std::string(out, n);
}

TEST(Excerpt, ShowsTheLineSafely) {
  const struct {
    std::string text, shown;
  } rows[] = {
      {"time,value\n0 1\n", "time,value"},
      {"nan 3\r\n4 5", "nan 3"},                              // CR LF ends the line
      {"a\rb\n", "a\\rb"},                                     // a lone CR is shown
      {"1\t2\n", "1\\t2"},
      {std::string("x\0y", 3), "x\\x00y"},
      {"\xEF\xBB\xBF" "0 1", "\\xEF\\xBB\\xBF0 1"},            // a byte-order mark
      {"\x1b[31mred", "\\x1B[31mred"},                        // never a raw escape
      {"back\\slash", "back\\\\slash"},
      {"", ""},
      {"\n", ""},
      {"0123456789abcdefghij", "0123456789abcdefghij"},       // exactly 20, at the end
      {"0123456789abcdefghij\n", "0123456789abcdefghij"},
      {"0123456789abcdefghijK", "0123456789abcdefghij..."},   // cut: the line goes on
      {"\x01\x02\x03\x04\x05\x06\x07\x08\x0b\x0c\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x7f",
       "\\x01\\x02\\x03\\x04\\x05\\x06\\x07\\x08\\x0B\\x0C\\x0E\\x0F\\x10\\x11\\x12\\x13"
       "\\x14\\x15\\x16\\x17..."},
  };
  for (const auto& row : rows) EXPECT_EQ(excerpt_of(row.text), row.shown) << row.text;
}

TEST(Excerpt, NeverOverrunsASmallBufferNorSplitsAnEscape) {
  EXPECT_EQ(excerpt_of("abcdef", 4), "abc");
  // With cap 5, "ab" takes 2, the escape 4 and the NUL 1; 7 exceeds 5, so the escape is dropped
  // whole rather than cut.
  EXPECT_EQ(excerpt_of("ab\x01z", 5), "ab");  // \x01 needs 4 more
  EXPECT_EQ(excerpt_of("abc", 1), "");
}

}  // namespace
