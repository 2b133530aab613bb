#include "reader.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "excerpt.h"
#include "message.h"
#include "numscan.h"
#include "timecheck.h"
#include "workspace.h"

// pow(x, 4.0) of an amplitude, the same to the bit, mostly without calling it.
// x is a float widened to double: x * x is exact (24 bits squared fit in 53),
// so (x * x) * (x * x) is the correctly rounded fourth power, and Dekker's
// exact product gives what that rounding left out. The power function is
// within 0.54 units in the last place of the true value, so it returns the
// same correctly rounded value, except possibly where the true value lies
// within 0.04 units of a rounding midpoint; those (within 1/16 here), powers
// of two, and values that are not finite go to the power function itself.
double fourth_power(double x) {
  const double s = x * x;
  const double y = s * s;
  const double c = 134217729.0 * s;  // 2^27 + 1: splits s into two halves
  const double hi = c - (c - s);
  const double lo = s - hi;
  const double left_out = ((hi * hi - y) + 2.0 * hi * lo) + lo * lo;  // s * s - y, exact
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(y);
  const double ulp = std::bit_cast<double>(bits & 0x7FF0000000000000u) * 0x1p-52;
  const double from_midpoint = std::fabs(std::fabs(left_out) - 0.5 * ulp);
  const bool power_of_two = (bits & 0x000FFFFFFFFFFFFFu) == 0;
  if (from_midpoint * 16.0 < ulp || power_of_two || !std::isfinite(y) || ulp == 0.0) {
    return std::pow(x, 4.0);
  }
  return y;
}

namespace {

// " \t\n\v\f\r": the blank and the five control characters 9 to 13.
constexpr bool is_space(char c) { return c == ' ' || static_cast<unsigned>(c) - 9u < 5u; }

// A number that the buffer holds only in part, taken in pieces over refills.
template <class T>
[[gnu::noinline]] numscan::Status read_in_pieces(InFile& in, T& value) {
  numscan::Scanner s;
  for (;;) {
    const char* const p = in.data();
    const numscan::Result r = s.feed(p, p + in.avail());
    in.advance(static_cast<std::size_t>(r.next - p));
    if (r.status != numscan::Status::kMore) break;
    if (in.fill() == 0) break;
  }
  return s.finish(value);
}

// Reads one number at the reading position (no white space skipped first).
template <class T>
numscan::Status read_number(InFile& in, T& value) {
  const char* const p = in.data();
  const char* const last = p + in.avail();
  T v;
  const numscan::Result r = numscan::scan(p, last, v);
  // An item that reaches the end of the buffer may go on in the next fill.
  if (r.next == last) return read_in_pieces(in, value);
  in.advance(static_cast<std::size_t>(r.next - p));
  if (r.status == numscan::Status::kOk) value = v;
  return r.status;
}

}  // namespace

bool skip_space(InFile& in) {
  for (;;) {
    const char* const first = in.data();
    const char* const last = first + in.avail();
    const char* p = first;
    while (p != last && is_space(*p)) ++p;
    in.advance(static_cast<std::size_t>(p - first));
    if (p != last) return true;
    if (in.fill() == 0) return false;
  }
}

int read_record(InFile& in, double& time, float& amplitude, std::uint64_t& failed_at) {
  // A whole record in the buffer, with the character after its white space:
  // taken in one go. Anything else is read afresh, a step at a time.
  const char* const first = in.data();
  const char* const last = first + in.avail();
  const char* p = first;
  while (p != last && is_space(*p)) ++p;
  double t;
  float a;
  numscan::Result r = numscan::scan(p, last, t);
  if (r.status == numscan::Status::kOk) {
    p = r.next;
    while (p != last && is_space(*p)) ++p;
    r = numscan::scan(p, last, a);
    if (r.status == numscan::Status::kOk) {
      p = r.next;
      while (p != last && is_space(*p)) ++p;
      if (p != last) {
        in.advance(static_cast<std::size_t>(p - first));
        time = t;
        amplitude = a;
        return 2;
      }
    }
  }

  skip_space(in);
  failed_at = in.offset();
  if (read_number(in, t) != numscan::Status::kOk) return 0;
  time = t;
  skip_space(in);
  failed_at = in.offset();
  if (read_number(in, a) != numscan::Status::kOk) return 1;
  amplitude = a;
  skip_space(in);
  return 2;
}

namespace {

// What the first pass found, for the diagnostics.
struct FirstPass {
  std::uint32_t records;   // records read, a time without an amplitude included
  bool partial;            // the last of them had a time only
  std::uint64_t stop;      // where the text that ended reading begins
  bool limit;              // reading stopped at kMaxSamples records
  double last_time;        // the time of the last record read
};

// A place in the input file, for a diagnostic.
struct Place {
  std::uint64_t line;    // 1-based, counting LF line ends
  std::uint64_t column;  // 1-based, in bytes
  char text[kExcerptSize];
};

// The place of the first character at or after offset that is not white
// space, and the text found there. Reads the file again from its start: only
// ever done to explain a run, never on the way of a clean one.
Place locate(InFile& in, std::uint64_t offset) {
  Place place{1, 1, {}};
  std::uint64_t line_start = 0;
  in.rewind();
  for (;;) {
    if (in.avail() == 0 && in.fill() == 0) break;
    const char* const p = in.data();
    const std::uint64_t here = in.offset();
    if (here < offset) {
      const std::uint64_t left = offset - here;
      const std::size_t n = left < in.avail() ? static_cast<std::size_t>(left) : in.avail();
      const char* const end = p + n;
      for (const char* q = p; q != end; ++q) {
        q = static_cast<const char*>(std::memchr(q, '\n', static_cast<std::size_t>(end - q)));
        if (q == nullptr) break;
        ++place.line;
        line_start = here + static_cast<std::uint64_t>(q - p) + 1;
      }
      in.advance(n);
      continue;
    }
    if (!is_space(*p)) break;
    if (*p == '\n') {
      ++place.line;
      line_start = here + 1;
    }
    in.advance(1);
  }
  place.column = in.offset() - line_start + 1;
  // Enough of the line in the buffer for the excerpt (fill keeps what is unread).
  if (in.avail() < 2 * kExcerptChars) in.fill();
  excerpt(in.data(), in.data() + in.avail(), place.text, sizeof place.text);
  return place;
}

bool starts_with_word(const char* text, const char* word) {
  if (*text == '+' || *text == '-') ++text;
  for (; *word != '\0'; ++text, ++word) {
    if ((*text | 0x20) != *word) return false;
  }
  return true;
}

// Why reading may have stopped at this text, in a few words.
const char* hint_for(const Place& at) {
  const char c = at.text[0];
  // Editors that save "Unicode" text put these marks before the first byte.
  if (at.line == 1 && at.column == 1) {
    if (std::strncmp(at.text, "\\xEF\\xBB\\xBF", 12) == 0) {
      return "the file begins with a byte-order mark: save it as plain text";
    }
    if (std::strncmp(at.text, "\\xFF\\xFE", 8) == 0 ||
        std::strncmp(at.text, "\\xFE\\xFF", 8) == 0) {
      return "the file is UTF-16 text: save it as plain text";
    }
  }
  if (c == '#' || c == '%' || c == '!' || c == '/') {
    return "comment lines are not allowed";
  }
  if (starts_with_word(at.text, "nan") || starts_with_word(at.text, "inf")) {
    return "not a number in the data (nan and inf are not accepted)";
  }
  if (c == ',') {
    return "numbers must be separated by blanks or tabs, and written with a decimal point";
  }
  if (c == ';') return "numbers must be separated by blanks or tabs";
  const bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  if (letter && at.line == 1) return "a word on line 1: header lines are not allowed";
  if (letter) return "a word in the data: comments are not allowed";
  return "it is not a number";
}

// How many numbers line 1 holds (counted in the first buffer only), for the
// hint about a third column.
int numbers_on_line_1(InFile& in) {
  in.rewind();
  in.fill();
  const char* p = in.data();
  const char* const end = p + in.avail();
  const void* const lf = std::memchr(p, '\n', in.avail());
  const char* const last = lf != nullptr ? static_cast<const char*>(lf) : end;
  int count = 0;
  for (;;) {
    while (p != last && is_space(*p)) ++p;
    double v;
    const numscan::Result r = numscan::scan(p, last, v);
    if (r.status != numscan::Status::kOk) return count;
    ++count;
    p = r.next;
  }
}

long as_long(std::uint64_t v) { return static_cast<long>(v); }

// "record was" or "records were", after a count.
const char* records_were(std::uint32_t n) { return n == 1 ? "record was" : "records were"; }

// The diagnostics of the reading: what was read and what was not, and why
// the summary may not describe a usable record. Nothing at all for a clean,
// evenly sampled record whose length is a power of two.
void explain(InFile& in, const FirstPass& pass, const TimeCheck& times) {
  const char* const name = ws.filenames[kInput];
  const std::uint32_t complete = pass.records - (pass.partial ? 1u : 0u);

  // Where reading stopped, when something other than the end of the file
  // ended it.
  if (!pass.limit && pass.stop < in.size()) {
    const Place at = locate(in, pass.stop);
    if (pass.partial) {
      note("%s:%ld:%ld: reading stopped at \"%s\" in place of an amplitude: %s.", name,
           as_long(at.line), as_long(at.column), at.text, hint_for(at));
      note("%s: %ld complete %s read before it; the time before it counts as a record of "
           "amplitude 0, and nothing after it is read.", name, static_cast<long>(complete),
           records_were(complete));
    } else {
      note("%s:%ld:%ld: reading stopped at \"%s\": %s.", name, as_long(at.line),
           as_long(at.column), at.text, hint_for(at));
      note("%s: %ld complete %s read before it; nothing after it is read.", name,
           static_cast<long>(complete), records_were(complete));
    }
  } else if (pass.partial) {
    note("%s: the file ends with a time that has no amplitude after it: it counts as a record "
         "of amplitude 0.", name);
  } else if (pass.records == 0) {
    note(in.size() == 0 ? "%s: the file is empty." : "%s: the file holds only white space.",
         name);
  }

  if (ws.ns < 2) {
    note("%s: nothing was analysed: %ld %s read, and a spectrum needs at least two.", name,
         static_cast<long>(pass.records), records_were(pass.records));
    return;
  }

  // How much of the record is analysed. The first pass stopped on the first
  // character after the last record it counted: anything there was never
  // read, and is not read now either.
  if (pass.limit && pass.stop < in.size()) {
    note("%s: only the first %ld records are read; the rest of the file is ignored.", name,
         static_cast<long>(kMaxSamples));
  }
  if (ws.m < pass.records) {
    note("%s: %ld records read; the first %ld (a power of two) are analysed: %.7g to %.7g s of "
         "%.7g to %.7g s.", name, static_cast<long>(pass.records), static_cast<long>(ws.m),
         ws.tfirst, ws.tlast, ws.tfirst, pass.last_time);
    // A shock late in the record is lost from the spectra without a trace.
    // Told when the part not analysed (less than half of the samples) holds
    // more than three quarters of the sum of squares: far more than a steady
    // record's share. The samples after the first m are still where the
    // first pass put them.
    double all = 0.0;
    double late = 0.0;
    for (std::uint32_t k = 0; k < pass.records; ++k) {
      const double x = static_cast<double>(ws.samples[k].re);
      all += x * x;
      if (k >= ws.m) late += x * x;
    }
    if (late > 0.75 * all) {
      note("%s: samples %ld to %ld, not analysed, hold %ld%s of the record's sum of squares; "
           "for a shock, quarn-srs gives the shock response spectrum of the whole record.",
           name, static_cast<long>(ws.m), static_cast<long>(pass.records) - 1,
           static_cast<long>(100.0 * late / all), "%");
    }
  }

  // The time column: increasing and evenly spaced, as the analysis takes it.
  bool time_fault = false;
  if (const auto back = times.first_backward()) {
    const Place at = locate(in, back->where);
    note("%s:%ld: the time %.7g is not greater than the time before it, %.7g: the times must "
         "increase.", name, as_long(at.line), back->time, back->before);
    time_fault = true;
  }
  // Steps are told only among increasing times: after a fall, the steps
  // around it say nothing more.
  if (!time_fault && ws.dt > 0.0 && std::isfinite(ws.dt)) {
    if (const auto step = times.uneven_step(ws.dt)) {
      const Place at = locate(in, step->where);
      note("%s:%ld: a time step of %.7g s, where the mean step dt is %.7g s: the times are not "
           "evenly spaced, and the spectra take them as if they were.", name, as_long(at.line),
           step->size, ws.dt);
      time_fault = true;
    }
  }
  if (time_fault) {
    const int on_line_1 = numbers_on_line_1(in);
    if (on_line_1 > 2) {
      note("%s:1: line 1 holds %ld numbers: the file is read as pairs of time and amplitude, so "
           "a third column is read as a time.", name, static_cast<long>(on_line_1));
    }
  }

  // Statistics that print as infinities or not-a-number.
  const double shown[] = {ws.dt, ws.sr, ws.tfirst, ws.tlast, ws.ave, ws.sd, ws.rms, ws.kurtosis,
                          ws.df};
  bool all_finite = true;
  for (double v : shown) all_finite = all_finite && std::isfinite(v);
  if (all_finite) return;
  if (!std::isfinite(ws.tfirst) || !std::isfinite(ws.tlast)) {
    note("%s: a time is beyond the range of numbers (about 1.8e308): dt, sr and delta f are "
         "undefined.", name);
  } else if (ws.tspan == 0.0) {
    note("%s: the first and last times are equal: the time span is 0, so sr and delta f are "
         "infinite.", name);
  }
  if (!std::isfinite(ws.ave) || !std::isfinite(ws.rms)) {
    note("%s: an amplitude is beyond the range of single precision (about 3.4e38): the "
         "statistics are infinite or undefined.", name);
  } else if (!std::isfinite(ws.sd) || !std::isfinite(ws.kurtosis)) {
    note("%s: all amplitudes are equal: std dev and kurtosis are undefined.", name);
  }
}

}  // namespace

void readdata() {
  InFile& in = ws.input;
  say("\n\n reading time history ");

  // The first record is counted even when nothing of it could be read.
  FirstPass pass{0, false, 0, false, 0.0};
  std::uint64_t failed_at = 0;
  const int first = read_record(in, ws.tfirst, ws.samples[0].re, failed_at);
  if (first == 0) {
    say("\n fscanf error ");
    pass.stop = failed_at;
  } else {
    pass.records = 1;
    pass.partial = first == 1;
    pass.stop = failed_at;
    pass.last_time = ws.tfirst;
  }

  // First pass: count the records, at most as many as the transform can take;
  // whatever follows them is never read.
  std::uint32_t c = 1;
  double time = 0.0;  // the times after the first
  while (c < kMaxSamples) {
    const int got = read_record(in, time, ws.samples[c].re, failed_at);
    if (got == 0) {
      // After a time without its amplitude, reading stopped where that
      // amplitude should have been.
      if (!pass.partial) pass.stop = failed_at;
      break;
    }
    pass.partial = got == 1;
    if (pass.partial) pass.stop = failed_at;
    ++c;
  }
  ws.ns = c;
  // A first read that failed counts all the same; it read no record.
  pass.records = first == 0 ? c - 1 : c;
  if (c > 1) pass.last_time = time;
  if (c == kMaxSamples) {
    pass.limit = true;
    pass.stop = in.offset();
  }

  // The largest power of two not above the count.
  std::uint32_t i = 1;
  while (i <= kMaxStages && (std::uint32_t{1} << i) <= ws.ns) ++i;
  ws.m = std::uint32_t{1} << (i - 1);
  ws.nstages = i - 1;

  // Second pass over the first m records. The statistics describe these kept
  // samples, the ones that go into the transform: the sums run over the
  // amplitudes as stored by this pass (zero where a record had a time only),
  // so that ave is the mean of exactly what meanremoval subtracts it from.
  in.rewind();
  TimeCheck times;
  double sum1 = 0.0;
  double sum2 = 0.0;
  double sum4 = 0.0;
  c = 0;
  while (c < ws.m) {
    const std::uint64_t at = in.offset();
    if (read_record(in, ws.tlast, ws.samples[c].re, failed_at) == 0) break;
    times.add(ws.tlast, at);
    const double x = static_cast<double>(ws.samples[c].re);
    sum1 += x;
    sum2 += std::pow(x, 2.0);
    sum4 += fourth_power(x);
    ++c;
  }
  ws.ns = c;

  say("\n\n  %ld samples will be used for FFT\n", ws.m);

  if (ws.ns <= 1) {
    say("\n  dt error ");
  } else {
    const double n = static_cast<double>(ws.ns);
    ws.dt = (ws.tlast - ws.tfirst) / (n - 1.0);
    ws.sr = 1.0 / ws.dt;
    ws.tspan = ws.tlast - ws.tfirst;
    ws.df = 1.0 / ws.tspan;
    ws.ave = sum1 / n;
    ws.rms = std::sqrt(sum2 / n);
    // About the mean, from the mean square less the squared mean; rounding
    // can make the difference slightly negative, and that is let through.
    ws.sd = std::sqrt(std::pow(ws.rms, 2.0) - std::pow(ws.ave, 2.0));
    // The fourth moment about zero over the fourth power of sd.
    ws.kurtosis = sum4 / (std::pow(ws.sd, 4.0) * n);

    say("\n samples= %ld ", ws.ns);
    say("\n dt = %10.5g sec  sr= %12.6e samples/sec", ws.dt, ws.sr);
    say("\n\n time span= %12.6g sec to %12.6g sec", ws.tfirst, ws.tlast);
    say("\n\n  ave= %9.4g G    std dev = %9.4g G   rms= %9.4g G", ws.ave, ws.sd, ws.rms);
    say("\n kurtosis= %9.4g", ws.kurtosis);
    say("\n");
    say("\n delta f= %14.4g Hz", ws.df);
  }

  explain(in, pass, times);
  in.close();
}

void meanremoval() {
  say("\n mean removal");
  for (std::uint32_t k = 0; k < ws.m; ++k) {
    ws.samples[k].re = static_cast<float>(static_cast<double>(ws.samples[k].re) - ws.ave);
  }
}
