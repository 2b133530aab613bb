// The column reader: numbers in columns of a text file, one row a line,
// streamed through one fixed buffer (memory does not grow with the file).
//
// A line ends in LF or CR LF (the last one may lack it). Fields are separated
// by blanks and tabs (a run counts once) or by one comma or semicolon with any
// blanks around it; two commas or semicolons with nothing between enclose an
// empty field. A value is one number as the number scanner reads it, filling
// its field exactly ("1.5", "-2e-3"; not "1.5g", "inf", "0x10").
//
// Skipped, and counted:
//   - lines whose first non-blank character is '#' (comments), anywhere;
//   - before the data begins, lines whose first field is not a number (a
//     header); the first line whose first field is a number begins the data;
//   - lines with nothing but blanks, anywhere.
// After the data began, a line with fewer fields than the highest picked
// column, or a picked field that is empty or not a number, is an error that
// names the line, the column and the text found (shown safely), and ends the
// reading. Fields beyond the picked ones are not looked at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace columns {

struct Error {
  enum class Kind : std::uint8_t {
    kNone,
    kOpen,          // the file could not be opened (errno text in detail)
    kRead,          // a read failed (errno text in detail)
    kTooFewFields,  // a data line ended before the highest picked column
    kEmptyField,    // a picked column's field is empty ("1,,2")
    kNotANumber,    // a picked column's field is not a number
    kLineTooLong,   // a data line longer than the buffer
  };
  Kind kind = Kind::kNone;
  std::uint64_t line = 0;    // 1-based; 0 when no line is concerned
  unsigned column = 0;       // 1-based; 0 when no column is concerned
  std::string text;          // the field or line found, quoted and escaped
  std::string detail;        // the reason in words

  // "LINE: column C: DETAIL" or "DETAIL", ready to follow "FILE:".
  std::string message() const;
};

class Reader {
 public:
  // The buffer holds the longest data line that can be read.
  static constexpr std::size_t kDefaultBuffer = std::size_t{1} << 20;
  // A picked column beyond this is a usage error of the caller.
  static constexpr unsigned kMaxColumn = 4096;

  explicit Reader(std::size_t buffer_size = kDefaultBuffer);
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Starts reading the file at path, for the 1-based columns picked (in the
  // order wanted, 1 to kMaxColumn each, at least one). False with error() set
  // when it cannot be opened.
  bool open(const char* path, std::span<const unsigned> picked);
  // The same over text in memory (kept by the caller until the reading ends).
  void open_text(const char* data, std::size_t size, std::span<const unsigned> picked);

  // Reads the next data row. True: values() holds the picked columns in the
  // order given, line() the row's line number. False at the end of the data,
  // or on an error (error().kind != kNone); it stays false after that.
  bool next();
  // Reads up to max_rows rows into out, row after row (picked().size() values
  // a row) and their line numbers into lines (may be null). Returns the rows
  // read; fewer than max_rows only at the end or on an error.
  std::size_t read(double* out, std::uint64_t* lines, std::size_t max_rows);

  const double* values() const { return values_.data(); }
  std::size_t width() const { return slots_.size(); }
  std::uint64_t line() const { return line_; }
  std::uint64_t header_lines() const { return header_lines_; }
  std::uint64_t comment_lines() const { return comment_lines_; }
  std::uint64_t blank_lines() const { return blank_lines_; }
  std::uint64_t rows() const { return rows_; }
  // Bytes taken from the file so far (for a progress line).
  std::uint64_t bytes_read() const { return bytes_read_; }
  const Error& error() const { return error_; }

  void close();

 private:
  void start(std::span<const unsigned> picked);
  bool refill();
  bool parse(const char* first, const char* last);
  bool fail(Error::Kind kind, unsigned column, const char* first, const char* last,
            std::string detail);

  std::unique_ptr<char[]> buf_;
  std::size_t cap_;
  const char* pos_ = nullptr;   // next unread character
  const char* end_ = nullptr;   // end of what the buffer holds
  std::FILE* file_ = nullptr;
  const char* text_ = nullptr;  // open_text: what is not yet in the buffer
  std::size_t text_left_ = 0;
  bool eof_ = true;
  bool began_ = false;
  bool failed_ = false;
  bool skipping_ = false;  // inside an over-long line that is skipped
  std::uint64_t line_ = 0;
  std::uint64_t header_lines_ = 0;
  std::uint64_t comment_lines_ = 0;
  std::uint64_t blank_lines_ = 0;
  std::uint64_t rows_ = 0;
  std::uint64_t bytes_read_ = 0;
  unsigned last_column_ = 0;        // highest picked column
  std::vector<int> slot_of_;        // column -> place in values_, -1 when not picked
  std::vector<unsigned> slots_;     // the picked columns in order
  std::vector<double> values_;
  Error error_;
};

// The text of a field or line for a message: its excerpt (see excerpt.h) in
// double quotes.
std::string quote(const char* first, const char* last);

}  // namespace columns
