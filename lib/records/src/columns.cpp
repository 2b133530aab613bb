#include "columns.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "date_time.h"
#include "excerpt.h"
#include "numscan.h"
#include "textfile.h"
#include "utf16.h"

namespace columns {
namespace {

constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Where a comma may be a date-time's decimal sign in the line [first, last).
StampComma stamp_comma(bool dc, const char* first, const char* last) {
  if (dc) return StampComma::kAlways;
  for (const char* p = first; p != last; ++p) {
    if (*p == ';' || *p == '\t') return StampComma::kDotted;
  }
  return StampComma::kNever;
}
constexpr bool is_delim(char c) { return c == ',' || c == ';'; }
constexpr bool is_sep(char c) { return is_blank(c) || is_delim(c); }
constexpr bool is_dc_sep(char c) { return c == ';' || c == '\t'; }
constexpr bool is_digit(char c) { return static_cast<unsigned char>(c) - 48u < 10u; }

const char* skip_blanks(const char* p, const char* last) {
  while (p != last && is_blank(*p)) ++p;
  return p;
}

// Blanks but not tabs: with decimal commas a tab separates fields.
const char* skip_spaces(const char* p, const char* last) {
  while (p != last && *p == ' ') ++p;
  return p;
}

// The same, noting a tab among the blanks.
const char* skip_blanks(const char* p, const char* last, bool& tab) {
  for (; p != last && is_blank(*p); ++p) tab = tab || *p == '\t';
  return p;
}

const char* trim_back(const char* first, const char* last) {
  while (last != first && is_blank(last[-1])) --last;
  return last;
}

const char* field_end(const char* p, const char* last) {
  while (p != last && !is_sep(*p)) ++p;
  return p;
}

const char* dc_field_end(const char* p, const char* last) {
  while (p != last && !is_dc_sep(*p)) ++p;
  return p;
}

// With decimal commas, a line without a semicolon or a tab has its fields
// separated by blanks ("0 0,841").
bool blank_separated(const char* first, const char* last) {
  for (const char* p = first; p != last; ++p) {
    if (is_dc_sep(*p)) return false;
  }
  return true;
}

const char* blank_field_end(const char* p, const char* last) {
  while (p != last && !is_blank(*p)) ++p;
  return p;
}

// The quote closing the field opened by the quote at q ("" inside is a quote),
// or last when none does.
const char* closing_quote(const char* q, const char* last) {
  for (const char* p = q + 1; p != last; ++p) {
    if (*p != '"') continue;
    if (p + 1 == last || p[1] != '"') return p;
    ++p;
  }
  return last;
}

std::string unquote(const char* first, const char* last) {
  std::string s;
  for (const char* p = first; p != last; ++p) {
    s += *p;
    if (*p == '"' && p + 1 != last && p[1] == '"') ++p;
  }
  return s;
}

// A number filling [first, last) exactly.
bool scan_exact(const char* first, const char* last, double& v) {
  const numscan::Result r = numscan::scan(first, last, v);
  return r.status == numscan::Status::kOk && r.next == last;
}

// The same with a comma for the decimal sign; a point is refused, so that a
// thousands separator is never read as one.
bool scan_decimal_comma(const char* first, const char* last, double& v) {
  const auto n = static_cast<std::size_t>(last - first);
  char small[64];
  std::string large;
  char* t = small;
  if (n > sizeof small) {
    large.resize(n);
    t = large.data();
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (first[i] == '.') return false;
    t[i] = first[i] == ',' ? '.' : first[i];
  }
  return scan_exact(t, t + n, v);
}

// Whether a date-time ending at se fills its field: the line or the field
// ends there (with decimal commas, blanks before a semicolon or tab are
// padding).
bool stamp_ends_field(const char* se, const char* last, bool dc, bool dc_blanks) {
  if (se == last) return true;
  if (!dc) return is_sep(*se);
  if (dc_blanks) return is_blank(*se);
  se = skip_spaces(se, last);
  return se == last || is_dc_sep(*se);
}

// Seconds from (s0, a0) to (s, a), correctly rounded: the difference is made
// exactly in whole seconds and attoseconds, then converted from its decimal text.
double seconds_between(std::int64_t s, std::int64_t a, std::int64_t s0, std::int64_t a0) {
  constexpr std::int64_t kAtto = 1'000'000'000'000'000'000;
  std::int64_t ds = s - s0;
  std::int64_t da = a - a0;  // |da| < 1e18
  if (ds > 0 && da < 0) {
    --ds;
    da += kAtto;
  } else if (ds < 0 && da > 0) {
    ++ds;
    da -= kAtto;
  }
  const bool negative = ds < 0 || da < 0;
  char text[48];
  char* o = text;
  if (negative) *o++ = '-';
  o = std::to_chars(o, text + 24, negative ? -ds : ds).ptr;
  *o++ = '.';
  const std::int64_t frac = negative ? -da : da;
  for (std::int64_t unit = kAtto / 10; unit != 0; unit /= 10) *o++ = static_cast<char>('0' + frac / unit % 10);
  double v = 0;
  numscan::scan(text, o, v);
  return v;
}

// A field whose comma reads as a decimal sign as well as a separator, in the
// column where it begins.
void decimal_comma_error(Error& e, unsigned column, const char* first, const char* last) {
  e.kind = Error::Kind::kDecimalComma;
  e.column = column;
  e.text = quote(first, last);
  e.detail =
      "a comma between digits, in quotes, or in a line whose fields are also separated by "
      "blanks, semicolons or tabs, or that has more fields than the header names: decimal "
      "commas need --decimal-comma";
}

bool two_cores() {
  static const bool two = std::thread::hardware_concurrency() >= 2;
  return two;
}

}  // namespace

std::string quote(const char* first, const char* last) {
  char shown[kExcerptSize];
  const std::size_t n = excerpt(first, last, shown, sizeof shown);
  std::string s(n + 2, '"');
  std::memcpy(s.data() + 1, shown, n);
  return s;
}

std::string Error::message() const {
  std::string m;
  if (line != 0) m += std::to_string(line) + ": ";
  if (column != 0) m += "column " + std::to_string(column) + ": ";
  m += detail;
  if (!text.empty()) m += ": " + text;
  return m;
}

// Whole lines of the buffer parsed ahead of the caller, two stretches at a
// time, the second on a thread of its own; the rows are then served in order.
// The threads share only the reader's settings, which do not change meanwhile.
struct Reader::Ahead {
  // Stretches below this are parsed a row at a time: the hand-over to the
  // other thread would cost more than it saves.
  static constexpr std::size_t kMinBytes = std::size_t{64} << 10;

  struct Part {
    const char* first = nullptr;  // whole lines, each ending in LF
    const char* last = nullptr;
    std::size_t width = 0;
    std::vector<double> values;       // width a row; grows to the most a stretch gave
    std::vector<std::uint64_t> lines;  // counted from the stretch's start, 1-based
    std::size_t rows = 0;
    std::uint64_t nlines = 0;  // lines taken; up to the error's when there is one
    std::uint64_t blank = 0, comment = 0, bad = 0;
    Error first_bad;  // its line counted from the stretch's start
    Error error;      // the error that ends the reading, if any
    std::vector<Stamp> stamps;
    Error row_error;  // scratch for parse_row
  };

  explicit Ahead(const Reader& r) : reader(r), thread([this] { run(); }) {}
  ~Ahead() {
    {
      const std::lock_guard<std::mutex> lock(m);
      quit = true;
    }
    cv.notify_all();
    thread.join();
  }
  Ahead(const Ahead&) = delete;
  Ahead& operator=(const Ahead&) = delete;

  void run() {
    std::unique_lock<std::mutex> lock(m);
    for (;;) {
      cv.wait(lock, [this] { return job != nullptr || quit; });
      if (quit) return;
      lock.unlock();
      try {
        parse(reader, *job);
      } catch (...) {
        // Out of memory, most likely: handed to the reading thread, which
        // fails the file; this thread must not end the process.
        failure = std::current_exception();
      }
      lock.lock();
      job = nullptr;
      cv.notify_all();
    }
  }

  // Parses both stretches, the second on the other thread.
  void parse_both() {
    {
      const std::lock_guard<std::mutex> lock(m);
      job = &parts[1];
    }
    cv.notify_all();
    std::exception_ptr here;
    try {
      parse(reader, parts[0]);
    } catch (...) {
      here = std::current_exception();
    }
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [this] { return job == nullptr; });
    if (here) std::rethrow_exception(here);
    if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
  }

  static void parse(const Reader& r, Part& part);

  const Reader& reader;
  Part parts[2];
  int serving = 2;  // the part being served; 2 when none
  std::size_t served = 0;
  std::uint64_t base = 0;  // the line before the served part's first
  std::mutex m;
  std::condition_variable cv;
  Part* job = nullptr;
  std::exception_ptr failure;  // what the other thread's parse threw
  bool quit = false;
  std::thread thread;  // last: it starts when the rest is ready
};

void Reader::Ahead::parse(const Reader& r, Part& part) {
  part.rows = part.nlines = part.blank = part.comment = part.bad = 0;
  part.first_bad = part.error = Error{};
  part.stamps.resize(part.width);
  const std::size_t w = part.width;
  const char* p = part.first;
  while (p != part.last) {
    const char* nl = static_cast<const char*>(
        std::memchr(p, '\n', static_cast<std::size_t>(part.last - p)));
    const char* first = p;
    const char* last = nl;
    p = nl + 1;
    ++part.nlines;
    if (last != first && last[-1] == '\r') --last;
    const char* q = skip_blanks(first, last);
    if (q == last) {
      ++part.blank;
      continue;
    }
    if (*q == '#') {
      ++part.comment;
      continue;
    }
    if ((part.rows + 1) * w > part.values.size()) {
      part.values.resize(std::max<std::size_t>(2 * part.values.size(), 1024 * w));
      part.lines.resize(part.values.size() / w);
    }
    double* out = part.values.data() + part.rows * w;
    Error& e = part.row_error;
    unsigned nfields = 0;
    const Row row = r.parse_row(first, last, out, part.stamps.data(), nfields, e);
    if (row == Row::kData) {
      if (!r.time_slots_.empty() || r.twice_) r.finish_row(out, part.stamps.data());
      part.lines[part.rows++] = part.nlines;
      continue;
    }
    e.line = part.nlines;
    if (r.options_.skip_bad_lines && row != Row::kFatal) {
      if (part.bad++ == 0) part.first_bad = std::exchange(e, Error{});
      continue;
    }
    part.error = std::exchange(e, Error{});
    return;
  }
}

Reader::Reader(std::size_t buffer_size)
    : buf_(new char[std::max<std::size_t>(buffer_size, 16)]),
      cap_(std::max<std::size_t>(buffer_size, 16)) {}

Reader::~Reader() { close(); }

void Reader::close() {
  file_.reset();
  text_ = nullptr;
  text_left_ = 0;
  pos_ = end_ = buf_.get();
  eof_ = true;
}

void Reader::start(std::span<const unsigned> picked, const Options& options) {
  pos_ = end_ = buf_.get();
  eof_ = false;
  began_ = headed_ = pending_ = failed_ = skipping_ = bom_ = cr_only_ = have_t0_ = raw_eof_ = false;
  utf16_ = 0;
  taken_ = 0;
  grew_ = false;
  size_now_ = size_at_open_ = 0;
  raw_.clear();
  utf8_.clear();
  utf8_at_ = 0;
  line_ = header_lines_ = comment_lines_ = blank_lines_ = rows_ = bytes_read_ = bad_lines_ = 0;
  fields_ = 0;
  if (ahead_ != nullptr) ahead_->serving = 2;
  error_ = first_bad_ = Error{};
  names_.clear();
  previous_names_.clear();
  pending_text_.clear();
  options_ = options;
  is_time_.clear();
  last_time_ = 0;
  for (const unsigned c : options_.time_columns) {
    assert(c >= 1 && c <= kMaxColumn);
    if (c >= is_time_.size()) is_time_.resize(c + 1, 0);
    is_time_[c] = 1;
    last_time_ = std::max(last_time_, c);
  }
  pick(picked);
}

void Reader::pick(std::span<const unsigned> picked) {
  assert(rows_ == 0);
  slots_.assign(picked.begin(), picked.end());
  last_column_ = picked.empty() ? 0 : *std::max_element(picked.begin(), picked.end());
  assert(last_column_ <= kMaxColumn);
  slot_of_.assign(last_column_ + 1, -1);
  // A column picked twice gives the same value in both places: the last slot
  // is filled, then copied (see accept).
  time_slots_.clear();
  twice_ = false;
  for (std::size_t i = 0; i < picked.size(); ++i) {
    assert(picked[i] >= 1);
    twice_ = twice_ || slot_of_[picked[i]] >= 0;
    slot_of_[picked[i]] = static_cast<int>(i);
    if (picked[i] <= last_time_ && is_time_[picked[i]] != 0) time_slots_.push_back(i);
  }
  values_.assign(picked.size(), 0.0);
  stamps_.assign(picked.size(), Stamp{});
  t0_.assign(picked.size(), Stamp{});
}

std::vector<std::string> Reader::header_names() const {
  std::vector<std::string> out;
  if (names_.empty()) return out;
  for (const unsigned c : slots_) out.push_back(c <= names_.size() ? names_[c - 1] : std::string());
  return out;
}

bool Reader::open(const char* path, std::span<const unsigned> picked, const Options& options) {
  close();
  start(picked, options);
  file_ = std::make_unique<InFile>();
  if (!file_->open(path)) {
    eof_ = true;
    failed_ = true;
    error_.kind = Error::Kind::kOpen;
    error_.detail = file_->error();
    file_.reset();
    return false;
  }
  size_at_open_ = file_->size();
  return true;
}

void Reader::open_text(const char* data, std::size_t size, std::span<const unsigned> picked,
                       const Options& options) {
  close();
  start(picked, options);
  text_ = data;
  text_left_ = size;
}

// At the end of a file: its size then against its size when it was opened
// and the bytes read. Fewer bytes than it had are an error (it was cut while
// it was read); more, or a larger size now, make grew() true.
void Reader::ended() {
  const std::uint64_t opened = file_->size();
  std::uint64_t now = opened;
  if (!file_->size_now(now)) now = bytes_read_;
  if (bytes_read_ < opened) {
    failed_ = true;
    error_.kind = Error::Kind::kChanged;
    error_.detail = "the file held " + std::to_string(opened) + " bytes when it was opened, and " +
                    "ended after " + std::to_string(bytes_read_) +
                    ": it was cut short while it was read";
  } else if (bytes_read_ > opened || now > bytes_read_) {
    grew_ = true;
    size_now_ = std::max(now, bytes_read_);
  }
}

// Up to max bytes of the input as they are into dst; raw_eof_ set at its end
// (for text in memory, as soon as it is all taken), failed_ on a read error.
std::size_t Reader::read_raw(char* dst, std::size_t max) {
  if (raw_eof_ || max == 0) return 0;
  std::size_t n = 0;
  if (file_ != nullptr) {
    n = file_->read(dst, max);
    if (n == 0) {
      raw_eof_ = true;
      if (file_->failed()) {
        failed_ = true;
        error_.kind = Error::Kind::kRead;
        error_.detail = file_->error();
      } else {
        ended();
      }
    }
  } else {
    n = std::min(max, text_left_);
    if (n != 0) std::memcpy(dst, text_, n);
    text_ += n;
    text_left_ -= n;
    if (text_left_ == 0) raw_eof_ = true;
  }
  bytes_read_ += n;
  return n;
}

// Up to max bytes of UTF-8 into dst, from the UTF-16 input: a block of it at
// a time is made UTF-8 in utf8_, whose rest waits for the next call; a unit
// cut by the block's end waits in raw_. A surrogate without its other half
// is U+FFFD. 0 at the end, or when an odd byte ends the input (failed_ set).
std::size_t Reader::read_utf16(char* dst, std::size_t max) {
  constexpr std::size_t kBlock = std::size_t{1} << 15;
  std::size_t put = 0;
  while (put < max && !failed_) {
    if (utf8_at_ < utf8_.size()) {
      const std::size_t k = std::min(max - put, utf8_.size() - utf8_at_);
      std::memcpy(dst + put, utf8_.data() + utf8_at_, k);
      utf8_at_ += k;
      put += k;
      continue;
    }
    utf8_.clear();
    utf8_at_ = 0;
    if (!raw_eof_) {
      const std::size_t had = raw_.size();
      raw_.resize(had + kBlock);
      raw_.resize(had + read_raw(raw_.data() + had, kBlock));
    } else if (raw_.size() < 2) {
      // The text before an odd byte is given first; the error comes after it.
      if (raw_.size() == 1 && put == 0) {
        failed_ = true;
        error_.kind = Error::Kind::kEncoding;
        error_.detail = kOddUtf16;
      }
      break;
    }
    const std::size_t i = utf16_to_utf8(raw_.data(), raw_.size(), utf16_ == 1, raw_eof_, utf8_);
    raw_.erase(raw_.begin(), raw_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return put;
}

// Moves the unread rest to the front and reads behind it. False when nothing
// more came (end of input, read error, or no room).
bool Reader::refill() {
  char* const base = buf_.get();
  const auto keep = static_cast<std::size_t>(end_ - pos_);
  if (keep != 0 && pos_ != base) std::memmove(base, pos_, keep);
  pos_ = base;
  end_ = base + keep;
  const std::size_t room = cap_ - keep;
  if (room == 0 || eof_) return false;
  char* const got = base + keep;
  const bool first = taken_ == 0;
  std::size_t n = 0;
  if (utf16_ != 0) {
    n = read_utf16(got, room);
  } else {
    // Straight into this buffer: no second copy in the file's.
    n = read_raw(got, room);
    if (first && utf16_mark(got, n) != 0) {
      // UTF-16 with its byte-order mark, as spreadsheets write "Unicode text":
      // read as the same text in UTF-8.
      utf16_ = static_cast<unsigned char>(utf16_mark(got, n));
      raw_.assign(got + 2, got + n);
      n = read_utf16(got, room);
    } else if (first && unmarked_utf16(got, n)) {
      failed_ = true;
      error_.kind = Error::Kind::kEncoding;
      error_.detail = kUnmarkedUtf16;
      eof_ = true;
      return false;
    }
  }
  if (n == 0) {
    eof_ = true;
    return false;
  }
  if (utf16_ == 0 && raw_eof_) eof_ = true;
  if (first && n >= 3 && std::memcmp(got, "\xEF\xBB\xBF", 3) == 0) {
    bom_ = true;
    pos_ += 3;
  }
  // Lines ended by a CR alone (old Mac exports): a first read with a CR and
  // no line feed marks the file so, and every CR is read as a line feed.
  if (first && std::memchr(got, '\r', n) != nullptr && std::memchr(got, '\n', n) == nullptr) {
    cr_only_ = true;
  }
  if (cr_only_) std::replace(got, got + n, '\r', '\n');
  end_ += n;
  taken_ += n;
  return true;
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

// Takes the next line, without its end, into [first, last) and counts it.
// kLong: a line that does not fit the buffer, [first, last) its beginning;
// the rest of it is skipped.
Reader::Take Reader::take(const char*& first, const char*& last) {
  while (!failed_) {
    const char* nl = pos_ == end_ ? nullptr
                                  : static_cast<const char*>(std::memchr(
                                        pos_, '\n', static_cast<std::size_t>(end_ - pos_)));
    if (nl == nullptr) {
      if (skipping_) {
        pos_ = end_;
        if (!refill()) return Take::kEnd;
        continue;
      }
      if (!eof_) {
        if (static_cast<std::size_t>(end_ - pos_) == cap_) {
          ++line_;
          first = pos_;
          last = end_;
          skipping_ = true;
          pos_ = end_;
          return Take::kLong;
        }
        refill();
        continue;
      }
      if (pos_ == end_) return Take::kEnd;
      nl = end_;  // the last line, without a line feed
    }
    first = pos_;
    pos_ = nl == end_ ? end_ : nl + 1;
    if (skipping_) {
      skipping_ = false;
      continue;
    }
    ++line_;
    last = nl;
    if (last != first && last[-1] == '\r') --last;
    return Take::kLine;
  }
  return Take::kEnd;
}

// Whether the first field of a line (not blank, not a comment) is a value,
// which makes it a data line rather than a header.
bool Reader::first_is_value(const char* first, const char* last) const {
  const bool dc = options_.decimal_comma;
  const bool timed = last_time_ >= 1 && is_time_[1] != 0;
  const char* p = skip_blanks(first, last);
  const char* f = p;
  const char* fe;
  if (timed && p != last && *p != '"') {
    // A date-time, with a blank inside it or not, read where it stands.
    const char* se = stamp_end(p, last, stamp_comma(dc, first, last), options_.date_order);
    return se != nullptr && stamp_ends_field(se, last, dc, dc && blank_separated(p, last));
  }
  if (p != last && *p == '"') {
    fe = closing_quote(p, last);
    if (fe == last) return false;
    f = skip_blanks(p + 1, fe);
    fe = trim_back(f, fe);
  } else if (dc) {
    fe = trim_back(p, blank_separated(p, last) ? blank_field_end(p, last) : dc_field_end(p, last));
  } else {
    fe = field_end(p, last);
  }
  if (f == fe) return false;
  if (timed) return stamp_end(f, fe, stamp_comma(dc, first, last), options_.date_order) == fe;
  double v;
  return dc ? scan_decimal_comma(f, fe, v) : scan_exact(f, fe, v);
}

// The fields of a header line as names: split at commas, semicolons and tabs
// (in the decimal-comma mode at semicolons and tabs) when it has any outside
// quotes, else at blanks; unquoted, without the blanks around them.
void Reader::take_names(const char* first, const char* last) {
  previous_names_.swap(names_);
  names_.clear();
  const bool dc = options_.decimal_comma;
  auto separates = [dc](char c) { return c == ';' || c == '\t' || (!dc && c == ','); };
  bool delimited = false;
  for (const char* p = first; p != last && !delimited; ++p) {
    if (*p == '"') {
      p = closing_quote(p, last);
      if (p == last) break;
    } else {
      delimited = separates(*p);
    }
  }
  const char* p = skip_blanks(first, last);
  while (p != last) {
    const char* fe;
    std::string name;
    if (*p == '"') {
      const char* q = closing_quote(p, last);
      name = unquote(p + 1, q);
      fe = q == last ? last : q + 1;
      while (fe != last && !(delimited ? separates(*fe) : is_blank(*fe))) ++fe;
    } else {
      fe = p;
      while (fe != last && !(delimited ? separates(*fe) : is_blank(*fe))) ++fe;
      name.assign(p, trim_back(p, fe));
    }
    names_.push_back(std::move(name));
    if (fe == last) break;
    p = skip_blanks(delimited ? fe + 1 : fe, last);
    if (delimited && p == last) names_.emplace_back();  // "a,b," names an empty third
  }
}

// One data line (not blank, not a comment) without its end, parsed into out
// (a place per picked column) and stamps (their date-times, before they are
// made seconds). nfields: the fields counted. kBad and kFatal fill e but its line.
Reader::Row Reader::parse_row(const char* first, const char* last, double* out, Stamp* stamps,
                              unsigned& nfields, Error& e) const {
  const bool dc = options_.decimal_comma;
  auto bad = [&](Error::Kind kind, unsigned column, const char* a, const char* b,
                 const char* detail) {
    e.kind = kind;
    e.column = column;
    e.text = quote(a, b);
    e.detail = detail;
    return Row::kBad;
  };
  const bool dc_blanks = dc && blank_separated(first, last);
  const StampComma time_comma = last_time_ != 0 ? stamp_comma(dc, first, last) : StampComma::kNever;
  const char* p = skip_blanks(first, last);
  // The first comma between digits, and the field around it.
  const char* comma_first = nullptr;
  const char* comma_last = nullptr;
  unsigned comma_col = 0;
  // Separators seen: a semicolon, a tab, blanks alone, a comma with blanks.
  bool semicolon = false, tab = false, spaced = false, loose_comma = false;
  unsigned col = 1;
  for (;; ++col) {
    const int slot = col <= last_column_ ? slot_of_[col] : -1;
    const bool timed = col <= last_time_ && is_time_[col] != 0;
    const char* f = p;   // the field's text
    const char* fe;      // its end
    const char* after;   // after the field and its closing quote
    if (p != last && *p == '"') {
      const char* q = closing_quote(p, last);
      if (q == last) return bad(Error::Kind::kQuote, col, p, last, "a quote that does not close");
      f = skip_blanks(p + 1, q);
      fe = trim_back(f, q);
      after = q + 1;
      const char* s = skip_blanks(after, last);
      if (!(s == last || (dc ? (dc_blanks ? s != after : is_dc_sep(*s)) : (s != after || is_delim(*s))))) {
        return bad(Error::Kind::kQuote, col, p, last, "text after the closing quote");
      }
    } else if (timed) {
      // A date-time, with a blank inside it or not, read where it stands.
      const char* se = stamp_end(p, last, time_comma, options_.date_order);
      if (se != nullptr && stamp_ends_field(se, last, dc, dc_blanks)) {
        fe = after = se;
      } else if (dc) {
        after = dc_blanks ? blank_field_end(p, last) : dc_field_end(p, last);
        fe = trim_back(p, after);
      } else {
        fe = after = field_end(p, last);
      }
    } else if (dc) {
      after = dc_blanks ? blank_field_end(p, last) : dc_field_end(p, last);
      fe = trim_back(p, after);
    } else if (slot >= 0) {
      // The common case: the number is scanned where it stands.
      double v = 0;
      const numscan::Result r = numscan::scan(p, last, v);
      if (r.status == numscan::Status::kOk && (r.next == last || is_sep(*r.next)) &&
          std::isfinite(v)) {
        out[slot] = v;
        fe = after = r.next;
        goto separator;
      }
      fe = after = field_end(p, last);
    } else {
      fe = after = field_end(p, last);
    }
    if (slot >= 0) {
      if (f == fe) return bad(Error::Kind::kEmptyField, col, f, f, "empty field");
      if (timed) {
        Stamp& st = stamps[slot];
        const char* end = nullptr;
        const StampFault fault =
            scan_stamp(f, fe, time_comma, options_.date_order, st.sec, st.atto, end);
        if (fault == StampFault::kOrder && end == fe) {
          // Every line alike: fails the file even when bad lines are skipped.
          bad(Error::Kind::kDateOrder, col, p, after, stamp_reason(f, fe, time_comma, options_.date_order));
          return Row::kFatal;
        }
        if (fault != StampFault::kNone || end != fe) {
          return bad(Error::Kind::kBadTime, col, p, after, stamp_reason(f, fe, time_comma, options_.date_order));
        }
      } else {
        double v = 0;
        if (!(dc ? scan_decimal_comma(f, fe, v) : scan_exact(f, fe, v))) {
          // "0,52" in quotes: a decimal comma, whatever separates the fields.
          double dv = 0;
          if (!dc && f != p && std::memchr(f, ',', static_cast<std::size_t>(fe - f)) != nullptr &&
              scan_decimal_comma(f, fe, dv)) {
            decimal_comma_error(e, col, p, after);
            return Row::kFatal;
          }
          // "-,5": a number cut at its decimal comma.
          if (!dc && f == p && after != last && *after == ',') {
            const char* const to = field_end(after + 1, last);
            if (scan_decimal_comma(f, to, dv)) {
              decimal_comma_error(e, col, f, to);
              return Row::kFatal;
            }
          }
          return bad(Error::Kind::kNotANumber, col, p, after, "not a number");
        }
        if (!std::isfinite(v)) {
          return bad(Error::Kind::kOutOfRange, col, p, after, "beyond the range of a double");
        }
        out[slot] = v;
      }
    }
  separator:
    if (dc_blanks) {
      p = skip_blanks(after, last);
      if (p == last) break;
    } else if (dc) {
      // Each tab or semicolon ends a field; blanks are padding.
      p = skip_spaces(after, last);
      if (p == last) break;
      p = skip_spaces(p + 1, last);
      if (p == last) break;  // a separator at the end encloses no field
    } else {
      p = skip_blanks(after, last, tab);
      if (p == last) break;
      if (is_delim(*p)) {
        const char* const delim = p;
        if (*p == ';') {
          semicolon = true;
        } else if (p == after && p != first && is_digit(p[-1]) && p + 1 != last && is_digit(p[1])) {
          if (comma_first == nullptr) {
            comma_col = col;
            comma_first = f;
            comma_last = field_end(p + 1, last);
          }
        } else if (delim != after || (p + 1 != last && is_blank(p[1]))) {
          loose_comma = true;
        }
        p = skip_blanks(p + 1, last, tab);
        if (p == last) break;
      } else {
        spaced = true;
      }
    }
  }
  nfields = col;
  if (!dc && comma_first != nullptr) {
    if (semicolon || tab || spaced || loose_comma || (!names_.empty() && col > names_.size())) {
      decimal_comma_error(e, comma_col, comma_first, comma_last);
      return Row::kFatal;
    }
  }
  if (col < last_column_) {
    return bad(Error::Kind::kTooFewFields, col + 1, first, last,
               "the line ends before this column");
  }
  if (fields_ != 0 && col != fields_) {
    e.kind = Error::Kind::kFieldCount;
    e.column = 0;
    e.text = quote(first, last);
    e.detail = std::to_string(col) + " fields where the first data line has " +
               std::to_string(fields_);
    return Row::kBad;
  }
  return Row::kData;
}

// A line skipped, or the end of the reading. Returns false.
bool Reader::bad_line(Error&& e) {
  e.line = line_;
  if (options_.skip_bad_lines && e.kind != Error::Kind::kDecimalComma &&
      e.kind != Error::Kind::kDateOrder) {
    if (bad_lines_++ == 0) first_bad_ = std::move(e);
    return false;
  }
  failed_ = true;
  error_ = std::move(e);
  return false;
}

// Parses a data line into values_. True for a row; false for a line skipped
// or an error (failed_ set).
bool Reader::accept(const char* first, const char* last) {
  unsigned nfields = 0;
  const Row r = parse_row(first, last, values_.data(), stamps_.data(), nfields, row_error_);
  if (r != Row::kData) {
    return bad_line(std::exchange(row_error_, Error{}));
  }
  if (fields_ == 0) fields_ = nfields;
  if (!time_slots_.empty() && !have_t0_) {
    t0_ = stamps_;
    have_t0_ = true;
  }
  if (!time_slots_.empty() || twice_) finish_row(values_.data(), stamps_.data());
  ++rows_;
  return true;
}

// The date-times of a row made seconds, and the places of a column picked
// twice filled.
void Reader::finish_row(double* out, const Stamp* stamps) const {
  for (const std::size_t s : time_slots_) {
    out[s] = seconds_between(stamps[s].sec, stamps[s].atto, t0_[s].sec, t0_[s].atto);
  }
  if (twice_) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      out[i] = out[static_cast<std::size_t>(slot_of_[slots_[i]])];
    }
  }
}

bool Reader::head() {
  if (headed_) return pending_ || (began_ && !failed_);
  headed_ = true;
  const char* first;
  const char* last;
  for (;;) {
    const Take t = take(first, last);
    if (t == Take::kEnd) return false;
    const char* p = skip_blanks(first, last);
    if (t == Take::kLong) {
      // A line that does not fit: a comment or a header is skipped to its end.
      if (p != last && *p == '#') {
        ++comment_lines_;
      } else {
        ++header_lines_;
      }
      continue;
    }
    if (p == last) {
      ++blank_lines_;
    } else if (*p == '#') {
      ++comment_lines_;
    } else if (!first_is_value(first, last) &&
               (options_.header_lines == 0 || header_lines_ < options_.header_lines)) {
      ++header_lines_;
      take_names(first, last);
    } else {
      began_ = true;
      pending_ = true;
      pending_text_.assign(first, last);
      // The fields counted, with no column picked for the while.
      const unsigned picked_to = std::exchange(last_column_, 0u);
      Error e;
      unsigned n = 0;
      parse_row(first, last, nullptr, nullptr, n, e);
      last_column_ = picked_to;
      fields_ = n;
      if (slots_.empty()) {
        // Every column of the first data line.
        std::vector<unsigned> all(std::min<unsigned>(n, kMaxColumn));
        for (unsigned i = 0; i < all.size(); ++i) all[i] = i + 1;
        pick(all);
      }
      return true;
    }
  }
}

bool Reader::next() {
  if (!headed_ && !head()) return false;
  if (ahead_ != nullptr && serve_ahead()) return true;
  if (pending_) {
    pending_ = false;
    if (accept(pending_text_.data(), pending_text_.data() + pending_text_.size())) return true;
  }
  const char* first;
  const char* last;
  while (!failed_) {
    const Take t = take(first, last);
    if (t == Take::kEnd) return false;
    const char* p = skip_blanks(first, last);
    if (t == Take::kLong) {
      if (p != last && *p == '#') {
        ++comment_lines_;
        continue;
      }
      Error e;
      e.kind = Error::Kind::kLineTooLong;
      e.text = quote(first, last);
      e.detail = "line longer than " + std::to_string(cap_) + " bytes";
      bad_line(std::move(e));
      continue;
    }
    if (p == last) {
      ++blank_lines_;
    } else if (*p == '#') {
      ++comment_lines_;
    } else if (accept(first, last)) {
      return true;
    }
  }
  return false;
}

std::size_t Reader::read(double* out, std::uint64_t* lines, std::size_t max_rows) {
  if (!headed_ && !head()) return 0;
  const std::size_t w = slots_.size();
  std::size_t n = 0;
  while (n < max_rows) {
    n += read_ahead(out + n * w, lines == nullptr ? nullptr : lines + n, max_rows - n);
    // What the two threads do not take is read a row at a time.
    if (n == max_rows || !next()) break;
    std::copy_n(values_.data(), w, out + n * w);
    if (lines != nullptr) lines[n] = line_;
    ++n;
  }
  return n;
}

// Hands over the rows parsed ahead, up to max_rows; parses more while the
// buffer holds enough whole lines. Returns the rows written.
std::size_t Reader::read_ahead(double* out, std::uint64_t* lines, std::size_t max_rows) {
  const std::size_t w = slots_.size();
  std::size_t n = 0;
  for (;;) {
    if (ahead_ != nullptr && ahead_->serving < 2) {
      Ahead::Part& part = ahead_->parts[ahead_->serving];
      const std::size_t k = std::min(part.rows - ahead_->served, max_rows - n);
      std::copy_n(part.values.data() + ahead_->served * w, k * w, out + n * w);
      if (lines != nullptr) {
        for (std::size_t i = 0; i < k; ++i) lines[n + i] = ahead_->base + part.lines[ahead_->served + i];
      }
      ahead_->served += k;
      n += k;
      rows_ += k;
      if (k != 0) line_ = ahead_->base + part.lines[ahead_->served - 1];
      if (n == max_rows && ahead_->served != part.rows) return n;
      end_part();
      if (failed_) return n;
      if (n == max_rows) return n;
      continue;
    }
    if (w == 0 || !began_ || pending_ || failed_ || skipping_ ||
        (!time_slots_.empty() && !have_t0_) || !two_cores()) {
      return n;
    }
    if (static_cast<std::size_t>(end_ - pos_) < cap_ / 2 && !eof_) refill();
    if (failed_) return n;
    // The whole lines held, split near the middle at a line end.
    const char* stop = end_;
    while (stop != pos_ && stop[-1] != '\n') --stop;
    if (static_cast<std::size_t>(stop - pos_) < std::min(Ahead::kMinBytes, cap_ / 4)) return n;
    const char* half = pos_ + (stop - pos_) / 2;
    const char* mid =
        static_cast<const char*>(std::memchr(half, '\n', static_cast<std::size_t>(stop - half))) + 1;
    if (ahead_ == nullptr) ahead_ = std::make_unique<Ahead>(*this);
    Ahead& a = *ahead_;
    a.parts[0].first = pos_;
    a.parts[0].last = a.parts[1].first = mid;
    a.parts[1].last = stop;
    a.parts[0].width = a.parts[1].width = w;
    pos_ = stop;
    a.parse_both();
    a.serving = 0;
    a.served = 0;
    a.base = line_;
    start_part();
  }
}

// Counts what the part about to be served skipped.
void Reader::start_part() {
  const Ahead::Part& part = ahead_->parts[ahead_->serving];
  blank_lines_ += part.blank;
  comment_lines_ += part.comment;
  if (part.bad != 0 && bad_lines_ == 0) {
    first_bad_ = part.first_bad;
    first_bad_.line += ahead_->base;
  }
  bad_lines_ += part.bad;
}

// After the last row of the part served: its error, or the next part.
void Reader::end_part() {
  Ahead& a = *ahead_;
  const Ahead::Part& part = a.parts[a.serving];
  line_ = a.base + part.nlines;
  if (part.error.kind != Error::Kind::kNone) {
    failed_ = true;
    error_ = part.error;
    error_.line += a.base;
    a.serving = 2;
    return;
  }
  a.base = line_;
  a.served = 0;
  if (++a.serving < 2) start_part();
}

// next() takes the rows parsed ahead first.
bool Reader::serve_ahead() {
  while (ahead_->serving < 2) {
    Ahead::Part& part = ahead_->parts[ahead_->serving];
    if (ahead_->served < part.rows) {
      std::copy_n(part.values.data() + ahead_->served * slots_.size(), slots_.size(),
                  values_.data());
      line_ = ahead_->base + part.lines[ahead_->served];
      ++ahead_->served;
      ++rows_;
      return true;
    }
    end_part();
  }
  return false;
}


}  // namespace columns
