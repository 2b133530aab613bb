/*
 * Splits text into lines inside one fixed buffer and turns the picked columns of each data line
 * into doubles. start builds the column-to-slot table, and refill slides the unread tail to the
 * front and reads behind it. next finds each line and handles over-long ones, and parse checks the
 * fields and fills values_. fail records the first error, and failed_ then stops every later call
 * to next.
 */
#include "columns.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>

#include "excerpt.h"
#include "numscan.h"

namespace columns {
namespace {

constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }
constexpr bool is_delim(char c) { return c == ',' || c == ';'; }
constexpr bool is_sep(char c) { return is_blank(c) || is_delim(c); }

const char* skip_blanks(const char* p, const char* last) {
  while (p != last && is_blank(*p)) ++p;
  return p;
}

const char* field_end(const char* p, const char* last) {
  while (p != last && !is_sep(*p)) ++p;
  return p;
}

}  // namespace

std::string quote(const char* first, const char* last) {
  char shown[kExcerptSize];
  const std::size_t n = excerpt(first, last, shown, sizeof shown);
  // Starts as n+2 quote marks; the excerpt overwrites all of them but the first and the last.
  std::string s(n + 2, '"');
  std::memcpy(s.data() + 1, shown, n);
  return s;
}

std::string Error::message() const {
  std::string m;
  // A zero line or column is left out, so an open error reads as just its detail.
  if (line != 0) m += std::to_string(line) + ": ";
  if (column != 0) m += "column " + std::to_string(column) + ": ";
  m += detail;
  if (!text.empty()) m += ": " + text;
  return m;
}

// The buffer is at least 16 bytes, whatever size is asked for.
Reader::Reader(std::size_t buffer_size)
    : buf_(new char[std::max<std::size_t>(buffer_size, 16)]),
      cap_(std::max<std::size_t>(buffer_size, 16)) {}

Reader::~Reader() { close(); }

void Reader::close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  text_ = nullptr;
  text_left_ = 0;
  pos_ = end_ = buf_.get();
  eof_ = true;
}

void Reader::start(std::span<const unsigned> picked) {
  assert(!picked.empty());
  pos_ = end_ = buf_.get();
  eof_ = false;
  began_ = failed_ = skipping_ = false;
  line_ = header_lines_ = comment_lines_ = blank_lines_ = rows_ = bytes_read_ = 0;
  error_ = Error{};
  slots_.assign(picked.begin(), picked.end());
  // Fields are parsed only up to the highest picked column.
  last_column_ = *std::max_element(picked.begin(), picked.end());
  assert(last_column_ >= 1 && last_column_ <= kMaxColumn);
  // For picked {3, 1}, slot_of_ is {-1, 1, -1, 0}, so column 3 fills values_[0] and column 1 fills
  // values_[1].
  slot_of_.assign(last_column_ + 1, -1);
  // A column picked twice gives the same value in both places: the last slot
  // is filled, then copied (see parse).
  for (std::size_t i = 0; i < picked.size(); ++i) {
    assert(picked[i] >= 1);
    slot_of_[picked[i]] = static_cast<int>(i);
  }
  values_.assign(picked.size(), 0.0);
}

bool Reader::open(const char* path, std::span<const unsigned> picked) {
  close();
  start(picked);
  file_ = std::fopen(path, "rb");
  if (file_ == nullptr) {
    eof_ = true;
    failed_ = true;
    error_.kind = Error::Kind::kOpen;
    error_.detail = std::strerror(errno);
    return false;
  }
  // Reads go straight into our buffer: no second copy in the stdio one.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  return true;
}

void Reader::open_text(const char* data, std::size_t size, std::span<const unsigned> picked) {
  close();
  start(picked);
  text_ = data;
  text_left_ = size;
}

// Moves the unread rest to the front and reads behind it. False when nothing
// more came (end of input, read error, or no room).
bool Reader::refill() {
  char* const base = buf_.get();
  const auto keep = static_cast<std::size_t>(end_ - pos_);
  // The start of a partly read line is kept: with a 16-byte buffer and 6 bytes unread, those 6
  // bytes move to the front and up to 10 are read behind them.
  if (keep != 0 && pos_ != base) std::memmove(base, pos_, keep);
  pos_ = base;
  end_ = base + keep;
  const std::size_t room = cap_ - keep;
  // room is 0 only when one unfinished line fills the whole buffer.
  if (room == 0 || eof_) return false;
  std::size_t n = 0;
  if (file_ != nullptr) {
    n = std::fread(base + keep, 1, room, file_);
    if (n == 0) {
      eof_ = true;
      if (std::ferror(file_) != 0) {
        failed_ = true;
        error_.kind = Error::Kind::kRead;
        error_.detail = std::strerror(errno);
      }
    }
  } else {
    // In-memory text is copied in pieces no larger than the buffer, just as a file is read.
    n = std::min(room, text_left_);
    if (n != 0) std::memcpy(base + keep, text_, n);
    text_ += n;
    text_left_ -= n;
    if (text_left_ == 0) eof_ = true;
  }
  end_ += n;
  bytes_read_ += n;
  return n != 0;
}

bool Reader::fail(Error::Kind kind, unsigned column, const char* first, const char* last,
                  std::string detail) {
  failed_ = true;
  error_.kind = kind;
  error_.line = line_;
  error_.column = column;
  error_.text = quote(first, last);
  error_.detail = std::move(detail);
  return false;
}

bool Reader::next() {
  while (!failed_) {
    const char* nl = pos_ == end_
                         ? nullptr
                         : static_cast<const char*>(std::memchr(pos_, '\n',
                                                                static_cast<std::size_t>(end_ - pos_)));
    if (nl == nullptr) {
      if (skipping_) {
        pos_ = end_;
        if (!refill()) return false;
        continue;
      }
      if (!eof_) {
        // The buffer is full and holds no line feed, so this line can never be seen whole.
        if (static_cast<std::size_t>(end_ - pos_) == cap_) {
          // A line that does not fit: a comment or a header is skipped to its
          // end; a data line cannot be taken.
          ++line_;
          const char* p = skip_blanks(pos_, end_);
          if (p != end_ && *p == '#') {
            ++comment_lines_;
          } else if (!began_) {
            ++header_lines_;
          } else {
            return fail(Error::Kind::kLineTooLong, 0, pos_, end_,
                        "line longer than " + std::to_string(cap_) + " bytes");
          }
          // The rest of the line is dropped chunk by chunk up to its line feed; the line was
          // counted here, so its tail is not counted again.
          skipping_ = true;
          pos_ = end_;
        }
        refill();
        continue;
      }
      if (pos_ == end_) return false;
      nl = end_;  // the last line, without a line feed
    }
    const char* first = pos_;
    // pos_ moves past the line feed, so the next search starts at the following line.
    pos_ = nl == end_ ? end_ : nl + 1;
    if (skipping_) {
      skipping_ = false;
      continue;
    }
    ++line_;
    const char* last = nl;
    // A CR before the LF is dropped, so CR LF lines parse the same as LF lines.
    if (last != first && last[-1] == '\r') --last;
    if (parse(first, last)) return true;
  }
  return false;
}

// One line without its end. True for a data row (values_ filled); false for a
// skipped line or an error (failed_ set).
bool Reader::parse(const char* first, const char* last) {
  const char* p = skip_blanks(first, last);
  if (p == last) {
    ++blank_lines_;
    return false;
  }
  if (*p == '#') {
    ++comment_lines_;
    return false;
  }
  for (unsigned col = 1;; ++col) {
    const int slot = slot_of_[col];
    // Until the data begins, column 1 is always scanned, picked or not, to tell a header from the
    // first data line.
    const bool header_check = !began_ && col == 1;
    if (p == last) {
      return fail(Error::Kind::kTooFewFields, col, first, last,
                  "the line ends before this column");
    }
    if (slot >= 0 || header_check) {
      // Blanks before this point were already skipped, so a delimiter here means the field is
      // empty.
      if (is_delim(*p)) {
        if (header_check) {
          ++header_lines_;
          return false;
        }
        return fail(Error::Kind::kEmptyField, col, p, p, "empty field");
      }
      double v = 0;
      const numscan::Result r = numscan::scan(p, last, v);
      // r.next must reach the end of the line or a separator, so a number followed by other text
      // in the same field fails.
      if (r.status != numscan::Status::kOk || (r.next != last && !is_sep(*r.next))) {
        if (header_check) {
          ++header_lines_;
          return false;
        }
        return fail(Error::Kind::kNotANumber, col, p, field_end(p, last), "not a number");
      }
      // The first line whose column 1 holds a number begins the data; later lines are never taken
      // as headers.
      began_ = true;
      if (slot >= 0) values_[static_cast<std::size_t>(slot)] = v;
      p = r.next;
    } else {
      p = field_end(p, last);
    }
    if (col == last_column_) break;
    p = skip_blanks(p, last);
    // Blanks, then at most one comma or semicolon with blanks after it, count as one separator.
    if (p != last && is_delim(*p)) p = skip_blanks(p + 1, last);
  }
  // A column picked twice: its other places take the value too.
  if (slots_.size() > 1) {
    // For picked {2, 2}, only values_[1] was filled (slot_of_[2] is 1), and values_[0] copies it;
    // a column that is not repeated copies itself.
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      values_[i] = values_[static_cast<std::size_t>(slot_of_[slots_[i]])];
    }
  }
  ++rows_;
  return true;
}

std::size_t Reader::read(double* out, std::uint64_t* lines, std::size_t max_rows) {
  const std::size_t w = slots_.size();
  std::size_t n = 0;
  while (n < max_rows && next()) {
    std::copy_n(values_.data(), w, out + n * w);
    // The values of row n go to out[n*w] onward, w being the number of picked columns.
    if (lines != nullptr) lines[n] = line_;
    ++n;
  }
  return n;
}

}  // namespace columns
