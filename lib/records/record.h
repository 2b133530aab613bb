// A record: the rows of channels of one input file, read as a stream, so that
// every tool that analyses time histories reads them alike. A text file is
// numbers in columns (see columns.h), a time column and channels, or channels
// only at a given rate; a sound file (WAV, FLAC, ... where the build has the
// sound-file library) is its channels at the file's rate, in full-scale units.
//
// Which columns are read (Options::columns, the items of `-c`):
//   - none given, no rate: column 1 is the time, every other column of the
//     first data row a channel;
//   - none given, with a rate: the same layout; the time column is ignored
//     (time_ignored() says so, its unevenness is then not looked at);
//   - given, no rate: the first item is the time column, the others channels
//     (one item alone is a usage error: a channel without times needs a rate);
//   - given, with a rate: every item is a channel.
// An item is a 1-based column number ("3"), a range ("2-4"), or a name of the
// header row ("Accel X (g)"), matched exactly.
//
// A channel's name is its header name; without a header row `columnN` (its
// column number), in a sound file `channelN`; a name that is not UTF-8 is
// read as Windows-1252. Its unit is Options::units when given, else its
// field in a row of units below the names ("t,a" then "s,g"), else the text
// between the last parentheses or brackets ending its header name
// ("Accel X (g)" -> "g"), else empty. Its values are multiplied by
// its scale (Options::scales: the last one that names the channel, else the
// last one that names none, else 1).
//
// Times are in seconds from the first row: numbers times the time unit
// (Options::time_unit when given, else the unit ending the time column's
// header name, "Time (ms)", else seconds; a header unit that is not one of
// time is refused), or
// ISO 8601 timestamps (where the column reader takes them). They must
// increase, evenly: a step farther from the mean step than kStepTolerance of
// it (and than the rounding of the times as written explains), a gap or a
// change of rate, fails the record at its end, before anything is made of it
// (with a rate given, the time column is not read, and a note says so). The rate of
// a timed record is (rows - 1) / (last time - first time), known at its end,
// taken from the decimal text of those times (see decimal_rate, timecheck.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace columns {
struct Options;
}

namespace record {

enum class TimeUnit : std::uint8_t { kSeconds, kMilliseconds, kMicroseconds, kNanoseconds };

// How a date NN/NN/YYYY in a time column reads: day first, month first, or
// (kNone) not at all.
enum class DateOrder : std::uint8_t { kNone, kDMY, kMDY };

// "s", "ms", "us" or "ns"; false for any other text.
bool parse_time_unit(std::string_view text, TimeUnit& unit);

// The factor of one column, or of every channel when column is empty.
struct Scale {
  std::string column;  // an item as in Options::columns, one column only
  double factor = 1;
};

struct Options {
  std::vector<std::string> columns;  // empty: the default layout
  double rate = 0;                   // > 0: the sample rate; the items are channels
  TimeUnit time_unit = TimeUnit::kSeconds;
  bool time_unit_given = false;  // time_unit said so; else the header's unit, else seconds
  DateOrder date_order = DateOrder::kNone;
  unsigned sound_channel = 0;  // sound files: 0 every channel, else that 1-based one
  std::vector<Scale> scales;
  std::string units;  // non-empty: the unit of every channel
  bool decimal_comma = false;
  bool skip_bad_lines = false;
};

// The items of a `-c` text: separated by commas, each may be double-quoted
// ("a,b" with "" for a quote inside). False, with a reason, for an empty item
// or an unclosed quote.
bool split_columns(std::string_view text, std::vector<std::string>& items, std::string& reason);
// `--scale K` or `--scale COL:K` (split at the last colon). False, with a
// reason, when K is not a finite number.
bool parse_scale(std::string_view text, Scale& scale, std::string& reason);

// True for a name that the sound-file reader takes (by its extension).
bool is_sound_file(std::string_view path);
// False when this build reads no sound files.
bool sound_supported();

// How far a time step may be from the mean step, as a fraction of it.
constexpr double kStepTolerance = 0.01;

// The most channels read at once: each costs a tool its own buffers.
constexpr std::size_t kMaxChannels = 256;

class Source {
 public:
  Source();
  ~Source();
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  // Opens path and settles its channels; false with error() set (a message
  // that begins with the path) when it cannot be read or the columns asked
  // for are not there.
  bool open(const std::string& path, const Options& opt);

  std::size_t channels() const { return names_.size(); }
  // The fields of a text file's first data row; 0 for a sound file.
  std::size_t fields() const { return fields_; }
  const std::vector<std::string>& names() const { return names_; }
  const std::vector<std::string>& units() const { return units_; }
  // True when the rows come with times (a time column read).
  bool timed() const { return timed_; }
  // True when a time column was there and --rate took its place.
  bool time_ignored() const { return time_ignored_; }
  // The rate when known from the start (a sound file or Options::rate), else 0.
  double known_rate() const { return known_rate_; }

  // Options::decimal_comma, quoted fields, a byte-order mark, bad lines
  // skipped with Options::skip_bad_lines and numbers beyond the range of a
  // double refused: as the column reader (columns.h) reads them.
  //
  // Reads up to max rows: channels() values a row into values, and when times
  // is not null and the record is timed, each row's time (seconds from the
  // first row) into times. Returns the rows read; 0 at the end. On an error
  // failed() is true from the read that met it, which gives the rows before
  // it, and the next read gives 0. Times not evenly spaced fail the record
  // at its end: the read that would give 0 sets failed() and uneven().
  std::size_t read(double* values, double* times, std::size_t max);

  bool failed() const { return !error_.empty(); }
  // Why a record of fewer than two rows cannot be analysed, after "PATH: ":
  // "1 sample: a record needs at least two", with the lines skipped as bad
  // when there were any (what the record would have been).
  std::string too_short() const;
  // After the end: why the record cannot be analysed (too short, or a rate
  // that is not a finite number above 0), after "PATH: "; empty when it can.
  std::string unusable() const;
  // The failure is that of times not evenly spaced (see kStepTolerance).
  bool uneven() const { return uneven_; }
  // "PATH:LINE: ..." or "PATH: ...".
  const std::string& error() const { return error_; }
  std::uint64_t rows() const { return rows_; }
  // After the end: the rate (known, or from the times; 0 when fewer than two
  // rows or no time passed).
  double rate() const;
  double first_time() const { return t_first_; }
  double last_time() const { return t_last_; }
  // After the end: whole lines for standard error (a header that was a
  // byte-order mark, a time column not read for the rate given, a scale that
  // kept the header's unit, a file that grew while it was read), each ended.
  const std::string& notes() const { return notes_; }
  // Lines skipped as bad (Options::skip_bad_lines), and the first of them as
  // "LINE: reason", empty when none.
  std::uint64_t bad_lines() const { return bad_lines_; }
  const std::string& first_bad_line() const { return first_bad_; }
  // Bytes of the file taken so far (for a progress line).
  std::uint64_t bytes_read() const;

 private:
  struct Text;
  struct Sound;
  // The steps of open(), each false with error_ set.
  bool open_sound(const Options& opt, std::vector<unsigned>& columns);
  bool open_text(const Options& opt, std::vector<unsigned>& columns);
  bool start_text(const columns::Options& ropt);
  bool holds_stamps(unsigned time_column, const columns::Options& ropt) const;
  bool settle_layout(const Options& opt, std::vector<unsigned>& columns, unsigned& time_column);
  bool settle_time_unit(const Options& opt, unsigned time_column);
  bool refuse_first_column(const Options& opt, columns::Options ropt);
  bool settle_units_and_scales(const Options& opt, const std::vector<unsigned>& columns);
  std::string path_;
  std::unique_ptr<Text> text_;
  std::unique_ptr<Sound> sound_;
  std::vector<std::string> names_;
  std::vector<std::string> units_;
  std::vector<std::string> header_;        // the row of names
  std::vector<std::string> header_units_;  // a row of units below it, else empty
  std::vector<std::string> channel_units_; // per channel: its unit in that row
  std::vector<double> scale_;
  std::size_t fields_ = 0;
  bool timed_ = false;
  bool stamped_ = false;  // the times are date-times, already in seconds
  bool time_ignored_ = false;
  bool uneven_ = false;
  bool grew_noted_ = false;
  double known_rate_ = 0;
  double time_factor_ = 1;
  int time_exp10_ = 0;     // the time unit is 10^time_exp10_ s
  double raw_first_ = 0;   // the first and last time as written, in the time unit
  double raw_last_ = 0;
  std::string error_;
  std::string notes_;
  std::uint64_t rows_ = 0;
  double t_first_ = 0;
  double t_last_ = 0;
  std::uint64_t bad_lines_ = 0;
  std::string first_bad_;
};

}  // namespace record
