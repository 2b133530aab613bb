/*
 * Opens a record, either a sound file or a text table of columns, and hands out its samples in
 * blocks, scaled per channel and with times in seconds. Source::open resets every field, chooses
 * open_sound or open_text from the file extension, then runs settle_units_and_scales. For text,
 * open_text may restart the reader several times through start_text. It does so to find the header
 * and any units row, to learn whether the time column holds date-times, and to settle which column
 * is the time and which are channels. read converts the rows, checks that the times increase and,
 * at the end of input, that the steps are even. rate uses a given rate, or else derives one from
 * the first and last times.
 */
#include "record.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "columns.h"
#include "csv_text.h"
#include "sound_file.h"
#include "timecheck.h"

namespace record {
namespace {

constexpr unsigned kMaxColumn = columns::Reader::kMaxColumn;

// Seven significant digits, used for the numbers quoted in messages and notes.
std::string g7(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.7g", v);
  return b;
}

// The whole string must be an unsigned number. "", "-3", "3a" and out-of-range values all give
// false.
bool whole(std::string_view s, unsigned& v) {
  if (s.empty()) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Blanks and tabs are stripped at both ends. A '\r' is stripped only at the end, where a CRLF line
// leaves it.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The unit at the end of a header name: "Accel X (g)" -> "g", "p [kPa]" -> "kPa".
std::string unit_of(std::string_view name) {
  name = trim(name);
  // Fewer than three characters cannot hold an opening mark, a unit and a closing mark.
  if (name.size() < 3) return {};
  const char close = name.back();
  const char open = close == ')' ? '(' : close == ']' ? '[' : '\0';
  if (open == '\0') return {};
  const std::size_t at = name.rfind(open);
  // A mark at index 0 means the whole name is in brackets, as in "(g)", so it is not taken as a
  // unit.
  if (at == std::string_view::npos || at == 0) return {};
  // For "Accel X (g)", size 11 and at 8 give substr(9, 1), which is "g".
  return std::string(trim(name.substr(at + 1, name.size() - at - 2)));
}

// Whether s is UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
bool is_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    unsigned cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
      cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      cp = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      cp = c & 0x07u;
    } else {
      return false;
    }
    for (std::size_t k = 1; k <= n; ++k) {
      // A sequence cut short at the end of the string makes the whole string fail.
      if (i + k >= s.size()) return false;
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0u) != 0x80u) return false;
      cp = (cp << 6) | (d & 0x3Fu);
    }
    if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (n == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
      return false;
    }
    i += n + 1;
  }
  return true;
}

// A header name as UTF-8: a name that is not UTF-8 is taken as Windows-1252
// (Latin-1 with printable characters in 0x80 to 0x9F), as spreadsheets of
// western Europe write it: "m/s\xB2" is "m/s²".
std::string as_utf8(std::string_view s) {
  // Valid UTF-8 is kept as it is; only other text is re-encoded byte by byte.
  if (is_utf8(s)) return std::string(s);
  // Windows-1252 0x80 to 0x9F; 0 where the code page has no character.
  static constexpr unsigned short kHigh[32] = {
      0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013,
      0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
  std::string out;
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    unsigned cp = c;
    // Bytes 0xA0 to 0xFF keep their own value as the code point, as in Latin-1. Unassigned bytes
    // in 0x80 to 0x9F become U+FFFD.
    if (c >= 0x80 && c < 0xA0) cp = kHigh[c - 0x80] != 0 ? kHigh[c - 0x80] : 0xFFFD;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// Whether a header row is one of units below the row of names: as many
// fields, each empty or a short word without blanks that is no number, in
// parentheses or brackets or not ("s", "(g)", "[m/s^2]").
bool is_units_row(const std::vector<std::string>& row, const std::vector<std::string>& names) {
  // A row identical to the names is a repeated header, not a row of units.
  if (names.empty() || row.size() != names.size() || row == names) return false;
  bool any = false;
  for (const std::string& field : row) {
    std::string_view u = trim(field);
    if (u.size() >= 2 && ((u.front() == '(' && u.back() == ')') || (u.front() == '[' && u.back() == ']'))) {
      u = trim(u.substr(1, u.size() - 2));
    }
    if (u.empty()) continue;
    // A field longer than 16 characters or containing a blank is taken as a name, not a unit.
    if (u.size() > 16 || u.find(' ') != std::string_view::npos) return false;
    double v = 0;
    const auto r = std::from_chars(u.data(), u.data() + u.size(), v);
    // A field that reads as a number marks a row of data, so the first data row is never taken for
    // units.
    if (r.ec == std::errc() && r.ptr == u.data() + u.size()) return false;
    any = true;
  }
  // At least one field must be non-empty, so a row of empty fields is no units row.
  return any;
}

// The unit of a units row's field: "(g)" -> "g".
std::string unit_in_row(std::string_view field) {
  std::string_view u = trim(field);
  if (u.size() >= 2 && ((u.front() == '(' && u.back() == ')') || (u.front() == '[' && u.back() == ']'))) {
    u = trim(u.substr(1, u.size() - 2));
  }
  return as_utf8(u);
}

// A unit of time as a header writes it: "s", "sec", "ms", "us", "µs", "ns".
bool time_unit_named(std::string_view u, TimeUnit& unit) {
  if (u == "s" || u == "sec" || u == "secs" || u == "seconds") {
    unit = TimeUnit::kSeconds;
  } else if (u == "ms" || u == "msec") {
    unit = TimeUnit::kMilliseconds;
  } else if (u == "us" || u == "\xC2\xB5s" || u == "\xCE\xBCs" || u == "usec") {
    unit = TimeUnit::kMicroseconds;
  } else if (u == "ns" || u == "nsec") {
    unit = TimeUnit::kNanoseconds;
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Accepts only the four short spellings of an option value, unlike the wider set that headers may
// use.
bool parse_time_unit(std::string_view text, TimeUnit& unit) {
  if (text == "s") {
    unit = TimeUnit::kSeconds;
  } else if (text == "ms") {
    unit = TimeUnit::kMilliseconds;
  } else if (text == "us") {
    unit = TimeUnit::kMicroseconds;
  } else if (text == "ns") {
    unit = TimeUnit::kNanoseconds;
  } else {
    return false;
  }
  return true;
}

// Splits a `-c` list at commas. A double-quoted item may hold commas, and "" stands for one quote.
// For example 1,3-5,"a,b" gives "1", "3-5" and "a,b". Numbers and ranges are range-checked here;
// any other text is kept as a name for resolve_item.
bool split_columns(std::string_view text, std::vector<std::string>& items, std::string& reason) {
  items.clear();
  std::size_t i = 0;
  for (;;) {
    std::string item;
    if (i < text.size() && text[i] == '"') {
      bool closed = false;
      for (++i; i < text.size(); ++i) {
        if (text[i] != '"') {
          item += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '"') {
          item += '"';
          ++i;
        } else {
          closed = true;
          ++i;
          break;
        }
      }
      if (!closed) {
        reason = "a double quote is not closed";
        return false;
      }
      if (i < text.size() && text[i] != ',') {
        reason = "text after a closing double quote";
        return false;
      }
    } else {
      const std::size_t end = std::min(text.find(',', i), text.size());
      item.assign(text.substr(i, end - i));
      i = end;
      if (item.empty()) {
        reason = "an empty item";
        return false;
      }
    }
    unsigned a = 0, b = 0;
    const std::size_t dash = item.find('-');
    if (whole(item, a) && (a < 1 || a > kMaxColumn)) {
      reason = "column " + item + ": columns are numbered from 1 to " + std::to_string(kMaxColumn);
      return false;
    }
    // "5-3" and "0-2" are refused here. "a-b" does not read as two numbers, so it passes as a
    // name.
    if (dash != std::string::npos && whole(item.substr(0, dash), a) &&
        whole(item.substr(dash + 1), b) && (a < 1 || b < a || b > kMaxColumn)) {
      reason = "columns " + item + ": not a range of columns from 1 to " +
               std::to_string(kMaxColumn) + ", low to high";
      return false;
    }
    items.push_back(std::move(item));
    if (i >= text.size()) return true;
    ++i;  // the comma
    // A trailing comma leaves an empty last item, which is refused.
    if (i == text.size()) {
      reason = "an empty item";
      return false;
    }
  }
}

bool parse_scale(std::string_view text, Scale& scale, std::string& reason) {
  // The last colon splits the column from the factor, so a name may contain colons: "x:y:2" gives
  // column "x:y" and factor 2. With no colon the scale names no column.
  const std::size_t colon = text.rfind(':');
  std::string_view k = text;
  scale.column.clear();
  if (colon != std::string_view::npos) {
    scale.column.assign(text.substr(0, colon));
    k = text.substr(colon + 1);
    if (scale.column.empty()) {
      reason = "no column before the colon";
      return false;
    }
  }
  double v = 0;
  const auto r = std::from_chars(k.data(), k.data() + k.size(), v);
  // Infinities and NaN are refused, like text that is not a number.
  if (k.empty() || r.ec != std::errc() || r.ptr != k.data() + k.size() || !std::isfinite(v)) {
    reason = "not a number";
    return false;
  }
  scale.factor = v;
  return true;
}

bool is_sound_file(std::string_view path) {
  static const char* const kExt[] = {".wav", ".flac", ".ogg", ".oga", ".aif",  ".aiff", ".aifc",
                                     ".au",  ".snd",  ".caf", ".w64", ".rf64", ".opus"};
  const std::size_t dot = path.rfind('.');
  // A dot followed by a '/' or '\' belongs to a directory, so "dir.wav/data" has no extension.
  if (dot == std::string_view::npos || path.find_first_of("/\\", dot) != std::string_view::npos) {
    return false;
  }
  std::string ext(path.substr(dot));
  // The extension is compared in lower case, so ".WAV" matches.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return std::any_of(std::begin(kExt), std::end(kExt), [&](const char* e) { return ext == e; });
}

bool sound_supported() { return sound_file_supported(); }

struct Source::Text {
  columns::Reader reader;
  // Each call fills this with width values per row. lines holds the source line of each row for
  // the messages.
  std::vector<double> rows;
  std::vector<std::uint64_t> lines;
  std::size_t width = 0;  // values a row: the time (when read) and the channels
  // Collects the times as they are written, for the checks of backward and uneven steps in read.
  TimeCheck steps;
};

struct Source::Sound {
  SoundFile file;
};

Source::Source() = default;
Source::~Source() = default;

namespace {

// One item of `-c` to the columns it stands for: a number, a range, or a
// name of the header row. Returns "" or the reason it names none.
std::string resolve_item(const std::string& item, const std::vector<std::string>& header,
                         std::vector<unsigned>& out) {
  unsigned a = 0, b = 0;
  if (whole(item, a)) {
    if (a < 1 || a > kMaxColumn) {
      return "column " + item + ": columns are numbered from 1 to " + std::to_string(kMaxColumn);
    }
    out.push_back(a);
    return "";
  }
  const std::size_t dash = item.find('-');
  if (dash != std::string::npos && whole(item.substr(0, dash), a) &&
      whole(item.substr(dash + 1), b)) {
    if (a < 1 || b < a || b > kMaxColumn) return "columns " + item + ": not a range from low to high";
    for (unsigned c = a; c <= b; ++c) out.push_back(c);
    return "";
  }
  const auto at = std::find(header.begin(), header.end(), item);
  if (at == header.end()) {
    return "no column named \"" + item + "\"" +
           (header.empty() ? " (the file has no header row)" : "");
  }
  out.push_back(static_cast<unsigned>(at - header.begin() + 1));
  return "";
}

// The time column's number before the layout is settled: 1 in the default
// layout, else the first item when it names a column; 0 when there is none.
unsigned time_column_asked(const Options& opt, const std::vector<std::string>& header) {
  if (opt.columns.empty()) return 1;
  // With a rate there is no time column. Otherwise the first item's first column is the time:
  // "2-4" gives 2.
  if (opt.rate > 0) return 0;
  std::vector<unsigned> first;
  return resolve_item(opt.columns.front(), header, first).empty() ? first.front() : 0;
}

}  // namespace

bool Source::open(const std::string& path, const Options& opt) {
  // Every field is reset, so the same Source can be opened again for another file.
  path_ = path;
  error_.clear();
  notes_.clear();
  names_.clear();
  units_.clear();
  channel_units_.clear();
  header_.clear();
  header_units_.clear();
  rows_ = 0;
  fields_ = 0;
  text_.reset();
  sound_.reset();
  timed_ = stamped_ = time_ignored_ = uneven_ = grew_noted_ = false;
  known_rate_ = 0;
  time_factor_ = 1;
  t_first_ = t_last_ = 0;
  bad_lines_ = 0;
  first_bad_.clear();
  // columns[i] is the column or channel number of names_[i]; settle_units_and_scales matches
  // numeric --scale items against it.
  std::vector<unsigned> columns;  // what names_ are: column or channel numbers
  if (!(is_sound_file(path) ? open_sound(opt, columns) : open_text(opt, columns))) return false;
  return settle_units_and_scales(opt, columns);
}

bool Source::open_sound(const Options& opt, std::vector<unsigned>& columns) {
  sound_ = std::make_unique<Sound>();
  if (!sound_->file.open(path_, opt.sound_channel, kMaxChannels)) {
    error_ = path_ + ": " + sound_->file.error();
    return false;
  }
  known_rate_ = sound_->file.rate();
  // A sound_channel of 0 means every channel of the file.
  if (opt.sound_channel != 0) {
    columns.push_back(opt.sound_channel);
  } else {
    for (unsigned c = 1; c <= sound_->file.file_channels(); ++c) columns.push_back(c);
  }
  for (const unsigned c : columns) names_.push_back("channel" + std::to_string(c));
  return true;
}

bool Source::start_text(const columns::Options& ropt) {
  columns::Reader& reader = text_->reader;
  // The reader always starts again from the beginning of the file, so each call redoes the header
  // detection with ropt.
  if (!reader.open(path_.c_str(), {}, ropt)) {
    error_ = path_ + ": " + reader.error().message();
    return false;
  }
  // A false head() with no error kind is not treated as a failure here.
  if (!reader.head() && reader.error().kind != columns::Error::Kind::kNone) {
    // An error with no line number gets a colon and a blank after the path; one with a line number
    // gets only the colon.
    error_ = path_ + (reader.error().line == 0 ? ": " : ":") + reader.error().message();
    return false;
  }
  // A row of names, then a row of units: the names are the first.
  header_units_.clear();
  // The latest row is the units and the row before it is the names, so the previous row becomes
  // the header.
  if (is_units_row(reader.names(), reader.previous_names())) {
    header_ = reader.previous_names();
    for (const std::string& u : reader.names()) header_units_.push_back(unit_in_row(u));
  } else {
    header_ = reader.names();
  }
  return true;
}

// A date-time column does not read as a number: every line then looks like a
// header (in column 1), or the first row stops at that column.
bool Source::holds_stamps(unsigned time_column, const columns::Options& ropt) const {
  if (time_column == 0) return false;
  // A width of 0 means no line gave a data row, which is what happens when column 1 holds
  // date-times.
  if (text_->reader.width() == 0) return true;
  // Column 1 already read as numbers, so it holds no date-times.
  if (time_column == 1) return false;
  // A separate reader reads only the time column's first row. Only a kNotANumber error at that
  // very column shows it holds date-times.
  columns::Reader probe(std::size_t{1} << 16);
  const unsigned t[] = {time_column};
  return probe.open(path_.c_str(), t, ropt) && !probe.next() &&
         probe.error().kind == columns::Error::Kind::kNotANumber &&
         probe.error().column == time_column;
}

bool Source::open_text(const Options& opt, std::vector<unsigned>& columns) {
  text_ = std::make_unique<Text>();
  columns::Options ropt;
  ropt.decimal_comma = opt.decimal_comma;
  ropt.skip_bad_lines = opt.skip_bad_lines;
  ropt.date_order = opt.date_order == DateOrder::kDMY   ? columns::DateOrder::kDMY
                    : opt.date_order == DateOrder::kMDY ? columns::DateOrder::kMDY
                                                        : columns::DateOrder::kNone;
  if (!start_text(ropt)) return false;
  columns::Reader& reader = text_->reader;
  unsigned time_column = time_column_asked(opt, header_);
  if (time_column == 0 && reader.width() == 0 && !opt.columns.empty() && opt.rate == 0) {
    // Every line read as a header: date-times in column 1 hide the header
    // row that names the time column.
    columns::Options first = ropt;
    // Reads column 1 as date-times so that the real header row can be found, looks up the time
    // column in it, and then restarts with the original options.
    first.time_columns = {1};
    if (!start_text(first)) return false;
    time_column = time_column_asked(opt, header_);
    if (!start_text(ropt)) return false;
  }
  const bool stamps = holds_stamps(time_column, ropt);
  if (stamps) {
    ropt.time_columns = {time_column};
    if (!start_text(ropt)) return false;
    // Reading the column as date-times still gave no row and no error, so numeric reading is
    // restored and its error is the one reported.
    if (reader.width() == 0 && reader.error().kind == columns::Error::Kind::kNone) {
      // Not date-times either: read as before, for the reader's own message.
      ropt.time_columns.clear();
      if (!start_text(ropt)) return false;
    }
  }
  // Two or more header lines and no data at all: nothing in column 1 read as a value.
  if (reader.width() == 0 && reader.error().kind == columns::Error::Kind::kNone &&
      reader.header_lines() >= 2) {
    return refuse_first_column(opt, ropt);
  }
  if (!settle_layout(opt, columns, time_column)) return false;
  const std::vector<std::string>& header = header_;
  channel_units_.clear();
  for (const unsigned c : columns) {
    // A channel takes its header name converted to UTF-8, or "columnN" when there is no name.
    names_.push_back(c <= header.size() && !header[c - 1].empty() ? as_utf8(header[c - 1])
                                                                  : "column" + std::to_string(c));
    channel_units_.push_back(c <= header_units_.size() ? header_units_[c - 1] : "");
  }
  timed_ = time_column != 0;
  stamped_ = timed_ && stamps;
  std::vector<unsigned> picked;
  // The time comes first in each picked row; read relies on this when it skips one value per row.
  if (timed_) picked.push_back(time_column);
  picked.insert(picked.end(), columns.begin(), columns.end());
  text_->width = picked.size();
  reader.pick(picked);
  if (reader.bom() && reader.header_lines() == 0) {
    notes_ += path_ + ": a byte-order mark began the file: skipped\n";
  }
  known_rate_ = opt.rate;
  // Set by settle_layout when --rate was given in the default layout, which leaves column 1
  // unread.
  if (time_ignored_) {
    const std::string name = !header_.empty() && !header_[0].empty() ? " (\"" + as_utf8(header_[0]) + "\")" : "";
    notes_ += path_ + ": column 1" + name + " is not read as times: --rate " + g7(opt.rate) +
              " Hz times the samples\n";
  }
  return settle_time_unit(opt, time_column);
}

// Every line read as a header: column 1 is neither a number nor a date-time
// read here ("19-Sep-03"). The first line is taken as the header and the
// second as data, for the error that shows the field and says why.
bool Source::refuse_first_column(const Options& opt, columns::Options ropt) {
  // ropt is a copy, so these changes do not reach the caller's options.
  ropt.header_lines = 1;
  if (!start_text(ropt)) return false;
  if (time_column_asked(opt, header_) == 1) {
    ropt.time_columns = {1};
    if (!start_text(ropt)) return false;
  }
  columns::Reader& reader = text_->reader;
  const unsigned first[] = {1};
  reader.pick(first);
  // With the first line as header, the second line's column 1 fails, and the reader's error names
  // the field and the cause.
  if (!reader.next() && reader.error().kind != columns::Error::Kind::kNone) {
    columns::Error e = reader.error();
    if (e.column == 1 && !reader.names().empty() && !reader.names()[0].empty()) {
      e.detail = "(\"" + as_utf8(reader.names()[0]) + "\") " + e.detail;
    }
    error_ = path_ + ":" + e.message();
    return false;
  }
  error_ = path_ + ": no line begins with a number or a date-time read here";
  return false;
}

bool Source::settle_time_unit(const Options& opt, unsigned time_column) {
  TimeUnit unit = opt.time_unit;
  const std::vector<std::string>& header = header_;
  // Only numeric time columns without --time-unit take a unit from the header. Date-times are
  // already in seconds.
  if (timed_ && !stamped_ && !opt.time_unit_given && time_column <= header.size()) {
    // "Time (ms)", "t [us]", "Zeit [s]", or a row of units: the header's unit.
    const std::string& name = header[time_column - 1];
    const std::string u =
        time_column <= header_units_.size() ? header_units_[time_column - 1] : unit_of(name);
    // No unit at all keeps the option's default. A unit that is not a unit of time is an error
    // rather than a guess.
    if (!u.empty() && !time_unit_named(u, unit)) {
      error_ = path_ + ": column " + std::to_string(time_column) + ": the time column \"" + name +
               "\" is in \"" + u + "\", not a unit of time read here: give --time-unit s, ms, "
               "us or ns";
      return false;
    }
  }
  // The power of ten goes to decimal_rate, so that rates derived from decimal times stay exact.
  time_exp10_ = 0;
  switch (unit) {
    case TimeUnit::kSeconds: time_factor_ = 1; break;
    case TimeUnit::kMilliseconds: time_factor_ = 1e-3; time_exp10_ = -3; break;
    case TimeUnit::kMicroseconds: time_factor_ = 1e-6; time_exp10_ = -6; break;
    case TimeUnit::kNanoseconds: time_factor_ = 1e-9; time_exp10_ = -9; break;
  }
  return true;
}

bool Source::settle_layout(const Options& opt, std::vector<unsigned>& columns,
                           unsigned& time_column) {
  const columns::Reader& reader = text_->reader;
  // Opened with no column picked: the first data row's columns are.
  const auto fields = static_cast<unsigned>(reader.width());
  fields_ = fields;
  if (opt.columns.empty()) {
    if (fields >= 2 || opt.rate == 0) {
      time_column = 1;
      // For example 4 fields give time 1 and channels 2, 3 and 4. max makes a single-field file
      // still ask for column 2.
      for (unsigned c = 2; c <= std::max(fields, 2u); ++c) columns.push_back(c);
    } else {
      time_column = 0;
      columns.push_back(1);  // one column, at the rate given
    }
    if (opt.rate > 0 && time_column != 0) {
      // With --rate, column 1 is dropped while channels 2 onward stay as they were.
      time_ignored_ = true;
      time_column = 0;
    }
  } else {
    std::vector<unsigned> picked;
    for (const std::string& item : opt.columns) {
      const std::string why = resolve_item(item, header_, picked);
      if (!why.empty()) {
        error_ = path_ + ": " + why;
        return false;
      }
    }
    time_column = 0;
    if (opt.rate == 0) {
      // Without a rate the first item is the time, so at least one more item is needed as a
      // channel.
      if (picked.size() < 2) {
        error_ = path_ + ": a channel without a time column needs a rate";
        return false;
      }
      time_column = picked.front();
      picked.erase(picked.begin());
    }
    columns = picked;
    if (time_column != 0 &&
        std::find(columns.begin(), columns.end(), time_column) != columns.end()) {
      error_ = path_ + ": column " + std::to_string(time_column) +
               " is the time column and cannot be a channel too";
      return false;
    }
  }
  if (columns.size() > kMaxChannels) {
    error_ = path_ + ": " + std::to_string(columns.size()) + " channels: more than the " +
             std::to_string(kMaxChannels) + " a file may have";
    return false;
  }
  return true;
}

bool Source::settle_units_and_scales(const Options& opt, const std::vector<unsigned>& columns) {
  for (std::size_t i = 0; i < names_.size(); ++i) {
    const bool row = i < channel_units_.size() && !channel_units_[i].empty();
    // --units applies to every channel. Otherwise a units row is used, then a unit in brackets at
    // the end of the name.
    units_.push_back(!opt.units.empty() ? opt.units : row ? channel_units_[i] : unit_of(names_[i]));
  }
  // The scales: the last naming a channel wins, else the last naming none.
  scale_.assign(names_.size(), 1.0);
  std::vector<bool> named(names_.size(), false);
  for (const Scale& s : opt.scales) {
    if (s.column.empty()) {
      // A scale with no column changes only the channels no column-specific scale has set. So
      // "--scale 2 --scale x:3 --scale 5" leaves x at 3 and all other channels at 5.
      for (std::size_t i = 0; i < names_.size(); ++i) {
        if (!named[i]) scale_[i] = s.factor;
      }
      continue;
    }
    unsigned c = 0;
    bool found = false;
    for (std::size_t i = 0; i < names_.size(); ++i) {
      // A number matches the column or channel number; any other text matches the channel's UTF-8
      // name exactly.
      if ((whole(s.column, c) && c == columns[i]) || s.column == names_[i]) {
        scale_[i] = s.factor;
        named[i] = found = true;
      }
    }
    if (!found) {
      error_ = path_ + ": --scale " + s.column + ": not one of the channels read";
      return false;
    }
  }
  // A scale changes the values, not the unit the header gave them.
  for (std::size_t i = 0; i < names_.size() && opt.units.empty(); ++i) {
    if (scale_[i] != 1.0 && !units_[i].empty()) {
      notes_ += path_ + ": " + names_[i] + ": scaled by " + g7(scale_[i]) +
                ", its unit is still the header's, \"" + units_[i] +
                "\": give --units for the unit of the scaled values\n";
      break;
    }
  }
  return true;
}

std::size_t Source::read(double* values, double* times, std::size_t max) {
  // Once an error is set, every later call returns 0.
  if (failed()) return 0;
  const std::size_t nch = names_.size();
  if (sound_) {
    const std::size_t n = sound_->file.read(values, max);
    if (n == 0 && !sound_->file.error().empty()) error_ = path_ + ": " + sound_->file.error();
    // Samples are interleaved, nch per frame. Frame numbers in messages count from 1 across all
    // calls.
    for (std::size_t i = 0; i < n * nch; ++i) {
      if (!std::isfinite(values[i])) [[unlikely]] {
        error_ = path_ + ": frame " + std::to_string(rows_ + i / nch + 1) + ", channel " +
                 std::to_string(i % nch + 1) + ": a sample that is not a finite number";
        return 0;
      }
      values[i] *= scale_[i % nch];
    }
    rows_ += n;
    return n;
  }
  Text& t = *text_;
  const std::size_t w = t.width;
  // The buffers are resized to this call's max, width values per row.
  t.rows.resize(max * w);
  t.lines.resize(max);
  const std::size_t n = t.reader.read(t.rows.data(), t.lines.data(), max);
  const std::size_t skip = timed_ ? 1 : 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double* row = t.rows.data() + i * w;
    for (std::size_t c = 0; c < nch; ++c) values[i * nch + c] = row[skip + c] * scale_[c];
    if (!timed_) continue;
    // Date-times are already in seconds. Numeric times are converted with the unit's factor.
    const double time = stamped_ ? row[0] : row[0] * time_factor_;
    // The steps checked as written, in the file's unit: whole microseconds
    // stay whole, so that their rounding is told from a gap.
    t.steps.add(row[0], t.lines[i]);
    // The very first row of the whole read sets the origin, so times are relative to it across
    // calls.
    if (rows_ + i == 0) {
      t_first_ = time;
      raw_first_ = row[0];
    }
    t_last_ = time;
    raw_last_ = row[0];
    if (times != nullptr) times[i] = time - t_first_;
  }
  // The factor from the times as written to seconds.
  const double to_s = stamped_ ? 1.0 : time_factor_;
  // Checked after each block. The times in the message are converted to seconds.
  if (const auto back = t.steps.first_backward()) {
    error_ = path_ + ":" + std::to_string(back->where) + ": the time " + g7(back->time * to_s) +
             " is not greater than the time before it, " + g7(back->before * to_s) +
             ": the times must increase";
    return 0;
  }
  // Rows read before an error are still counted and returned.
  rows_ += n;
  bad_lines_ = t.reader.bad_lines();
  if (bad_lines_ != 0 && first_bad_.empty()) first_bad_ = t.reader.first_bad().message();
  // An error ends the reading at once: the rows before it are given, and
  // failed() already tells a caller that looks after a short read.
  const columns::Error& e = t.reader.error();
  if (n < max && e.kind != columns::Error::Kind::kNone) {
    error_ = path_ + (e.line == 0 ? ": " : ":") + e.message();
    return n;
  }
  if (n == 0 && t.reader.grew() && !grew_noted_) {
    grew_noted_ = true;
    notes_ += path_ + ": the file grew while it was read (" + std::to_string(t.reader.size_at_open()) + " bytes when it was opened, " +
              std::to_string(t.reader.size_now()) + " at its end): the " +
              std::to_string(t.reader.bytes_read()) + " bytes read are the record\n";
  }
  // At the end of input with at least two rows, the mean step is (last-first)/(rows-1). Numeric
  // times use raw units, so they match what steps collected.
  if (n == 0 && timed_ && rows_ >= 2) {
    const double dt = stamped_ ? (t_last_ - t_first_) / static_cast<double>(rows_ - 1)
                               : (raw_last_ - raw_first_) / static_cast<double>(rows_ - 1);
    if (dt > 0) {
      if (const auto step = t.steps.deviation(dt, kStepTolerance)) {
        char off[32];
        // The percentage off the mean: a step of 1.5 against a mean of 1 gives 50.
        std::snprintf(off, sizeof off, "%.3g", std::abs(step->size - dt) / dt * 100);
        const std::string steps =
            step->steps == 1 ? " by a step of " + g7(step->size * to_s) + " s, "
                             : " by " + std::to_string(step->steps) + " steps of " +
                                   g7(step->size * to_s) + " s on average, ";
        error_ = path_ + ":" + std::to_string(step->where) + ": the time " +
                 shortest(step->time * to_s) + " s follows " + shortest(step->before * to_s) +
                 " s" + steps + off + " % off the mean step of " + g7(dt * to_s) +
                 " s (a gap, or a change of rate): the times must be evenly spaced to within " +
                 g7(kStepTolerance * 100) +
                 " %; --rate HZ reads the samples at that rate and ignores the time column";
        // uneven_ is set and 0 is returned, so the caller sees the failure through error_.
        uneven_ = true;
        return 0;
      }
    }
  }
  return n;
}

std::string Source::too_short() const {
  std::string s = std::to_string(rows_) + (rows_ == 1 ? " sample" : " samples") +
                  ": a record needs at least two";
  if (bad_lines_ != 0) {
    s += " (" + std::to_string(bad_lines_) + (bad_lines_ == 1 ? " line" : " lines") +
         " skipped as bad, the first: " + first_bad_ + ")";
  }
  return s;
}

std::string Source::unusable() const {
  if (rows_ < 2) return too_short();
  const double r = rate();
  // NaN fails !(r > 0) as well as zero and negative rates.
  if (!std::isfinite(r) || !(r > 0)) return "the sample rate " + shortest(r) + " Hz is not usable";
  return std::string();
}

double Source::rate() const {
  // A given or sound-file rate is used as it is.
  if (known_rate_ > 0) return known_rate_;
  if (rows_ < 2) return 0;
  // Times written in decimal give the rate of their decimal text: steps of
  // 0.001 s make 1000 Hz, not the rate of the doubles nearest those steps.
  const double decimal = stamped_ ? decimal_rate(t_first_, t_last_, rows_ - 1, 0)
                                  : decimal_rate(raw_first_, raw_last_, rows_ - 1, time_exp10_);
  if (decimal > 0) return decimal;
  // The fallback rate: 1001 rows from 0 to 1 s give 1000 Hz.
  return static_cast<double>(rows_ - 1) / (t_last_ - t_first_);
}

std::uint64_t Source::bytes_read() const {
  // Sound sources report the sound file's byte count; text sources report the reader's, or 0
  // before any file is opened.
  if (sound_) return sound_->file.bytes_read();
  return text_ ? text_->reader.bytes_read() : 0;
}

}  // namespace record
