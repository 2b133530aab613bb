// The column reader: numbers in columns of a text file, one row a line,
// streamed through one fixed buffer (memory does not grow with the file).
//
// A line ends in LF or CR LF (the last one may lack it). Fields are separated
// by blanks and tabs (a run counts once) or by one comma or semicolon with any
// blanks around it; two commas or semicolons with nothing between enclose an
// empty field, and one at the end of a line encloses none. A field may be in
// double quotes, with "" for a quote inside, as spreadsheets write them; the
// quotes are not part of its text. A value is one number as the number scanner
// reads it, filling its field exactly ("1.5", "-2e-3"; not "1.5g", "inf",
// "0x10", nor "1e400", which is beyond the range of a double).
//
// With Options::decimal_comma, each semicolon or tab ends a field (blanks
// around a field are padding; two tabs enclose an empty field), or, in a line
// that has neither, blanks separate the fields ("0 0,841"); a number's decimal
// sign is a comma ("0,52"), and a point in a number is then an error, not a
// thousands separator misread. Without it, a data line that holds a comma
// between two digits is refused (an error naming the line, the column where
// that field begins, the field and --decimal-comma) where the line also
// separates fields by blanks, a semicolon, a tab or a comma with blanks beside
// it, or holds more fields than the header names, and so is a number cut at
// its decimal comma ("-,5"): "0;0,52" and "0 0,841" are never read as more
// channels.
//
// Columns named in Options::time_columns hold date-times, read as seconds
// after the first data row's time in that column, exactly rounded whatever
// the distance from it: ISO 8601 ("2026-03-01T12:00:00.000125", a blank
// instead of the T, an optional "Z" or "+01:00"), "2026/03/01 12:00:00.5",
// "01.03.2026 12:00:00,5" (a point before the fraction, or a comma with
// decimal commas, or in a line whose fields a semicolon or a tab separates), and "01/03/2026 12:00:00" in the order of
// Options::date_order (refused without it, even with skip_bad_lines: every
// line is alike). A field of such a column that is none of these is an error
// that says why (its form, or a value out of range).
//
// A UTF-8 byte-order mark at the start is skipped (bom() tells). A UTF-16
// byte-order mark (LE or BE, as a spreadsheet's "Unicode text" writes) makes
// the file read as the same text in UTF-8, converted as it streams through
// (surrogates without their other half read as U+FFFD); UTF-16 without the
// mark (a NUL byte beside each of its first two characters), or of an odd
// number of bytes, is an error that says so. A file that ends before the
// size it had when it was opened was cut while it was read: an error; one
// that grew is read to the end it has when it is reached, and grew() tells.
//
// read() parses the buffer in two halves at once, the second on a thread the
// reader keeps, and hands the rows over in order; next() parses on the
// caller's thread. Both give the same rows, counts and errors.
//
// Skipped, and counted:
//   - lines whose first non-blank character is '#' (comments), anywhere;
//   - before the data begins, lines whose first field is not a number (a
//     header); the first line whose first field is a number begins the data;
//     the last header line gives the column names;
//   - lines with nothing but blanks, anywhere.
// After the data began, a line with fewer fields than the highest picked
// column, or a picked field that is empty or not a number, or a line with
// another number of fields than the first data line, is an error that names
// the line, the column and the text found (shown safely), and ends the
// reading; with Options::skip_bad_lines such a line is skipped and counted
// instead (bad_lines(), first_bad()).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

class InFile;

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
    kOutOfRange,    // a picked number beyond the range of a double ("1e400")
    kFieldCount,    // a data line with another number of fields than the first
    kBadTime,       // a time column's field is not an ISO 8601 date-time
    kQuote,         // a quote that does not close, or text after the closing one
    kDecimalComma,  // decimal commas read without the mode for them (never skipped)
    kDateOrder,     // DD/MM/YYYY or MM/DD/YYYY without the order (never skipped)
    kEncoding,      // UTF-16 without a byte-order mark, or cut inside a character
    kChanged,       // the file was cut short while it was read
  };
  Kind kind = Kind::kNone;
  std::uint64_t line = 0;  // 1-based; 0 when no line is concerned
  unsigned column = 0;     // 1-based; 0 when no column is concerned
  std::string text;        // the field or line found, quoted and escaped
  std::string detail;      // the reason in words

  // "LINE: column C: DETAIL" or "DETAIL", ready to follow "FILE:".
  std::string message() const;
};

// The order of day and month in a date written NN/NN/YYYY.
enum class DateOrder : std::uint8_t { kNone, kDMY, kMDY };

struct Options {
  // "0,52" is a number; only ';' and tabs separate fields.
  bool decimal_comma = false;
  // A data line that does not parse is skipped and counted, not an error.
  bool skip_bad_lines = false;
  // 1-based columns holding ISO 8601 date-times, read as seconds after the
  // first data row's.
  std::vector<unsigned> time_columns;
  // At most this many header lines (0: any number): the line after them
  // begins the data whatever its first field, so that a column 1 of text
  // is an error that shows it rather than a file of headers.
  unsigned header_lines = 0;
  // How a time column's NN/NN/YYYY reads; kNone refuses it.
  DateOrder date_order = DateOrder::kNone;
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
  // order wanted, 1 to kMaxColumn each). No column picked: every column of
  // the first data line, in order (at most kMaxColumn). False with error() set
  // when it cannot be opened.
  bool open(const char* path, std::span<const unsigned> picked, const Options& options = {});
  // The same over text in memory (kept by the caller until the reading ends).
  void open_text(const char* data, std::size_t size, std::span<const unsigned> picked,
                 const Options& options = {});

  // Reads the lines before the first data row (header, comments, blanks)
  // without taking that row, so that names() and fields() are known before
  // the columns are picked. False when there is no data row (the end, or an
  // error). next() and read() call it themselves when it was not called.
  bool head();
  // Picks the columns anew, after head() and before the first row is taken
  // (as open does; an empty span picks every column).
  void pick(std::span<const unsigned> picked);

  // Reads the next data row. True: values() holds the picked columns in the
  // order given, line() the row's line number. False at the end of the data,
  // or on an error (error().kind != kNone); it stays false after that.
  bool next();
  // Reads up to max_rows rows into out, row after row (picked().size() values
  // a row) and their line numbers into lines (may be null). Returns the rows
  // read; fewer than max_rows only at the end or on an error.
  std::size_t read(double* out, std::uint64_t* lines, std::size_t max_rows);

  const double* values() const { return values_.data(); }
  // The number of picked columns; with none picked, known once the data began.
  std::size_t width() const { return slots_.size(); }
  // The picked columns (1-based), in the order of values().
  std::span<const unsigned> picked() const { return slots_; }
  // The fields of the last header line, unquoted and without the blanks
  // around them; empty when the data began without a header.
  const std::vector<std::string>& names() const { return names_; }
  // The fields of the header line before the last, read the same way; empty
  // when there is none (a row of names above a row of units).
  const std::vector<std::string>& previous_names() const { return previous_names_; }
  // The header's name of each picked column, in the order of values(); "" for
  // a column the header does not name; empty without a header.
  std::vector<std::string> header_names() const;
  // The number of fields of a data line; 0 before the data began.
  std::size_t fields() const { return fields_; }
  // A UTF-8 byte-order mark began the file and was skipped.
  bool bom() const { return bom_; }
  // Lines skipped with Options::skip_bad_lines, and the error of the first.
  std::uint64_t bad_lines() const { return bad_lines_; }
  const Error& first_bad() const { return first_bad_; }
  std::uint64_t line() const { return line_; }
  std::uint64_t header_lines() const { return header_lines_; }
  std::uint64_t comment_lines() const { return comment_lines_; }
  std::uint64_t blank_lines() const { return blank_lines_; }
  std::uint64_t rows() const { return rows_; }
  // Bytes taken from the file so far (for a progress line).
  std::uint64_t bytes_read() const { return bytes_read_; }
  // Once the file's end was read: it grew while it was read (more bytes
  // read than it had when opened, or more there now), and its size then.
  bool grew() const { return grew_; }
  std::uint64_t size_at_open() const { return size_at_open_; }
  std::uint64_t size_now() const { return size_now_; }
  const Error& error() const { return error_; }

  void close();

 private:
  struct Stamp {  // a date-time: whole seconds since 1970 and attoseconds
    std::int64_t sec = 0;
    std::int64_t atto = 0;
  };
  enum class Row : std::uint8_t { kData, kBad, kFatal };
  enum class Take : std::uint8_t { kLine, kLong, kEnd };
  struct Ahead;  // rows parsed ahead by two threads (columns.cpp)

  void start(std::span<const unsigned> picked, const Options& options);
  bool refill();
  std::size_t read_raw(char* dst, std::size_t max);
  void ended();
  std::size_t read_utf16(char* dst, std::size_t max);
  Take take(const char*& first, const char*& last);
  bool first_is_value(const char* first, const char* last) const;
  void take_names(const char* first, const char* last);
  Row parse_row(const char* first, const char* last, double* out, Stamp* stamps,
                unsigned& nfields, Error& e) const;
  bool accept(const char* first, const char* last);
  bool bad_line(Error&& e);
  bool fail(Error::Kind kind, unsigned column, const char* first, const char* last,
            std::string detail);
  void finish_row(double* out, const Stamp* stamps) const;
  bool serve_ahead();
  void start_part();
  void end_part();
  std::size_t read_ahead(double* out, std::uint64_t* lines, std::size_t max_rows);

  std::unique_ptr<char[]> buf_;
  std::size_t cap_;
  const char* pos_ = nullptr;  // next unread character
  const char* end_ = nullptr;  // end of what the buffer holds
  std::unique_ptr<InFile> file_;  // open: the file; null for open_text
  const char* text_ = nullptr;  // open_text: what is not yet in the buffer
  std::size_t text_left_ = 0;
  bool eof_ = true;
  bool began_ = false;
  bool headed_ = false;
  bool pending_ = false;  // head() holds the first data line in pending_text_
  bool failed_ = false;
  bool skipping_ = false;  // inside an over-long line that is skipped
  bool bom_ = false;
  bool cr_only_ = false;  // old Mac line ends: each CR taken as a line feed
  bool raw_eof_ = false;
  bool grew_ = false;
  std::uint64_t size_now_ = 0;
  std::uint64_t size_at_open_ = 0;  // the input is all taken (text may still wait in raw_, utf8_)
  unsigned char utf16_ = 0;  // 1: UTF-16LE, 2: UTF-16BE (from the byte-order mark); 0: bytes
  std::uint64_t taken_ = 0;  // bytes put into the buffer (after any conversion)
  std::string raw_;   // UTF-16 bytes not yet converted (a unit cut by a block's end)
  std::string utf8_;  // converted text not yet in the buffer, from utf8_at_
  std::size_t utf8_at_ = 0;
  bool have_t0_ = false;
  bool twice_ = false;  // a column picked twice
  Options options_;
  std::uint64_t line_ = 0;
  std::uint64_t header_lines_ = 0;
  std::uint64_t comment_lines_ = 0;
  std::uint64_t blank_lines_ = 0;
  std::uint64_t rows_ = 0;
  std::uint64_t bytes_read_ = 0;
  std::uint64_t bad_lines_ = 0;
  unsigned last_column_ = 0;     // highest picked column
  std::size_t fields_ = 0;
  std::vector<int> slot_of_;     // column -> place in values_, -1 when not picked
  std::vector<unsigned> slots_;  // the picked columns in order
  std::vector<unsigned char> is_time_;  // column -> a date-time column (1)
  unsigned last_time_ = 0;       // highest date-time column
  std::vector<std::size_t> time_slots_;  // places in values_ of date-time columns
  std::vector<Stamp> stamps_;    // per place: the row's date-time
  std::vector<Stamp> t0_;        // per place: the first row's date-time
  std::vector<double> values_;
  std::vector<std::string> names_;
  std::vector<std::string> previous_names_;
  std::string pending_text_;
  Error error_;
  Error first_bad_;
  Error row_error_;  // scratch for parse_row
  std::unique_ptr<Ahead> ahead_;
};

// A whole text read into memory, as the reader reads a file: made UTF-8 when
// it is UTF-16 with its byte-order mark, else left as it is. False, with the
// reason, for UTF-16 without the mark or of an odd number of bytes.
bool text_as_utf8(std::string& text, std::string& reason);

// The text of a field or line for a message: its excerpt (see excerpt.h) in
// double quotes.
std::string quote(const char* first, const char* last);

}  // namespace columns
