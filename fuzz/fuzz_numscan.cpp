// Any bytes as the text at the scanner: it must take exactly what the C
// library's strtod and strtof take in the C locale, and give the same bits,
// for every decimal number (the forms the C library knows beyond decimal,
// hexadecimal, infinity and not-a-number, are not numbers to the scanner).
// Taken in two pieces, split anywhere, the text must give the same result.
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "numscan.h"

namespace {

bool decimal_only(const char* first, const char* last) {
  for (const char* p = first; p != last; ++p) {
    if (std::strchr("xXiInNpP", *p) != nullptr) return false;
  }
  return true;
}

template <class T>
void check(const std::string& text, T (*c_convert)(const char*, char**)) {
  using numscan::Status;
  const char* first = text.data();
  const char* last = first + text.size();
  T got{};
  const numscan::Result r = numscan::scan(first, last, got);

  if (r.status == Status::kOk) {
    // The C library takes exactly the scanner's text, to the same bits.
    const std::string taken(first, r.next);
    char* end = nullptr;
    const T want = c_convert(taken.c_str(), &end);
    if (end != taken.c_str() + taken.size()) std::abort();
    if (std::memcmp(&got, &want, sizeof got) != 0) std::abort();
  }
  // A decimal number the C library finds at the start, the scanner finds
  // too, ending at the same place; an item the scanner could not complete
  // ("1e+") holds at most a shorter number for the C library ("1").
  char* end = nullptr;
  c_convert(first, &end);
  if (end != first && decimal_only(first, end)) {
    if (r.status == Status::kNoNumber) std::abort();
    if (r.status == Status::kOk && end != r.next) std::abort();
    if (r.status == Status::kIncomplete && end >= r.next) std::abort();
  }

  // The same text fed in two pieces, cut anywhere.
  for (std::size_t cut : {std::size_t{0}, text.size() / 2, text.size()}) {
    numscan::Scanner s;
    numscan::Result f = s.feed(first, first + cut);
    if (f.status == Status::kMore) f = s.feed(first + cut, last);
    if (f.status == Status::kMore) f.next = last;  // the text ended inside the item
    T fed{};
    const Status st = s.finish(fed);
    if (st != r.status || f.next != r.next) std::abort();
    if (st == Status::kOk && std::memcmp(&fed, &got, sizeof got) != 0) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::setlocale(LC_ALL, "C");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // strtod needs a terminator and skips leading white space, the scanner
  // neither: the text ends at the first NUL and starts at a non-blank.
  std::string text(reinterpret_cast<const char*>(data), size);
  text.resize(std::strlen(text.c_str()));
  const std::size_t start = text.find_first_not_of(" \t\n\v\f\r");
  text.erase(0, start == std::string::npos ? text.size() : start);
  check<double>(text, std::strtod);
  check<float>(text, std::strtof);
  return 0;
}
