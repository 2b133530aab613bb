// UTF-16 text as the reader takes it: recognised by its byte-order mark and
// made UTF-8 a block at a time; UTF-16 without the mark recognised, to be
// refused.
#pragma once

#include <cstddef>
#include <string>

namespace columns {

// The UTF-16 units of raw[0, n) as UTF-8 appended to out; returns the bytes
// taken: all but an odd last byte, and a high surrogate at the end unless
// at_end (more may complete it). A surrogate without its other half is U+FFFD.
std::size_t utf16_to_utf8(const char* raw, std::size_t n, bool le, bool at_end, std::string& out);

// 1 or 2 when data begins with the byte-order mark of UTF-16LE or BE, else 0.
int utf16_mark(const char* data, std::size_t n);

// Whether data begins as UTF-16 without its mark: a NUL byte beside each of
// the first two characters.
bool unmarked_utf16(const char* data, std::size_t n);

// Why a UTF-16 input is refused.
constexpr const char* kUnmarkedUtf16 =
    "a NUL byte beside each character: UTF-16 text without a byte-order mark, which is not "
    "read; save it as UTF-8, or as UTF-16 with its mark";
constexpr const char* kOddUtf16 =
    "UTF-16 text of an odd number of bytes: the file ends inside a character";

}  // namespace columns
