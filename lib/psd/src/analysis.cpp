#include "analysis.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "band.h"
#include "column_roles.h"
#include "csv_text.h"
#include "excerpt.h"
#include "handover.h"
#include "integrate.h"
#include "psd_result.h"
#include "result_file.h"
#include "stats.h"
#include "sums_file.h"

namespace psd {
namespace {

// Values handed over at a time: rows of all channels, so that a block's size
// does not grow with the channel count.
constexpr std::size_t kBlockValues = 65536;
// The longest file name most file systems take (bytes, or UTF-16 units).
constexpr std::size_t kMaxName = 255;

struct Block {
  std::vector<double> values;  // rows, channel after channel
  std::size_t rows = 0;
};

// What the reading thread found out, besides what the source tells.
struct Reading {
  std::size_t nperseg = 0;  // decided before the first block is handed over
  std::string error;        // a failure: the file is not analysed
  bool usage = false;       // the failure is an option's
  bool out_of_memory = false;  // so short of memory that not even error could be set
};

std::string df_too_long(const Options& opt) {
  return "--df " + number_text(opt.df) + " asks for segments of more than " +
         std::to_string(kMaxNperseg) + " samples";
}

// The reading thread: rows from the source in blocks; the segment length
// settled before the first block goes (for --df on a timed record, from the
// time steps of the first segment's rows, which wait meanwhile).
void read_rows(record::Source& src, const Options& opt, Handover<Block>& out, Reading& rd,
               std::atomic<std::uint64_t>& bytes_read) {
  const std::size_t nch = src.channels();
  const std::size_t max_rows = std::max<std::size_t>(1, kBlockValues / nch);
  const bool guess = opt.df > 0 && src.known_rate() == 0;
  if (!guess) rd.nperseg = opt.df > 0 ? segment_for(src.known_rate(), opt.df) : opt.nperseg;
  if (rd.nperseg > kMaxNperseg) {
    rd.error = df_too_long(opt);
    return;
  }
  std::vector<Block> waiting;
  std::size_t waiting_rows = 0;
  SegmentLength length(opt.df);
  std::vector<double> times(guess ? max_rows : 0);
  std::uint64_t reported = 0;
  std::uint64_t seen = 0;
  for (;;) {
    Block block = out.blank();
    block.values.resize(max_rows * nch);
    const std::size_t n = src.read(block.values.data(), guess ? times.data() : nullptr, max_rows);
    const std::uint64_t now = src.bytes_read();
    bytes_read += now - reported;
    reported = now;
    if (n == 0) break;
    block.rows = n;
    for (std::size_t i = 0; guess && rd.nperseg == 0 && i < n; ++i) {
      if (length.add(seen + i, times[i])) rd.nperseg = length.nperseg();
    }
    seen += n;
    if (rd.nperseg == 0) {
      waiting_rows += n;
      waiting.push_back(std::move(block));
      if (waiting_rows > kMaxNperseg) {
        rd.error = df_too_long(opt);
        return;
      }
      continue;
    }
    if (rd.nperseg > kMaxNperseg) {
      rd.error = df_too_long(opt);
      return;
    }
    for (Block& w : waiting) {
      if (!out.put(std::move(w))) return;
    }
    waiting.clear();
    if (!out.put(std::move(block))) return;
  }
  if (src.failed()) return;
  if (rd.nperseg == 0) {
    // A record shorter than the first guess: its own rate decides.
    const double rate = src.rate();
    rd.nperseg = rate > 0 ? segment_for(rate, opt.df) : 1;
    if (rd.nperseg > kMaxNperseg) {
      rd.error = df_too_long(opt);
      return;
    }
  }
  for (Block& w : waiting) {
    if (!out.put(std::move(w))) return;
  }
}

// A failure that ends the file's analysis: the message for standard error.
FileOutcome failure(const std::string& message, bool usage = false) {
  return front::failed<FileOutcome>(message, usage);
}

// What the transforming side made of a record: each channel's estimate and
// statistics.
struct Channels {
  std::vector<std::unique_ptr<Welch>> welch;
  std::vector<record::ChannelStats> stats;
};

// Step 1: the record read in one thread and its segments transformed in this
// one, every channel in one pass; an empty outcome when it went through.
std::optional<FileOutcome> transform(record::Source& src, const Options& opt, const std::string& name,
                                     std::atomic<std::uint64_t>& bytes_read, bool hold_peaks,
                                     Channels& ch) {
  const std::size_t nch = src.channels();
  Handover<Block> handover;
  Reading rd;
  std::thread reader([&] {
    // Nothing may leave this thread: an exception there would end the process.
    try {
      try {
        read_rows(src, opt, handover, rd, bytes_read);
      } catch (const std::bad_alloc&) {
        rd.error = "out of memory while reading";
      } catch (const std::exception& e) {
        rd.error = e.what();
      }
    } catch (...) {
      rd.out_of_memory = true;
    }
    handover.finish();
  });

  // rd.nperseg is set before the first block comes.
  ch.stats.assign(nch, record::ChannelStats());
  std::string error;
  bool usage = false;
  try {
    Block block;
    while (handover.take(block)) {
      if (!error.empty()) continue;  // drained, so that the reader can end
      if (ch.welch.empty()) {
        if (window_vanishes(opt.window, rd.nperseg)) {
          error = "--df " + number_text(opt.df) + ": segments of " + std::to_string(rd.nperseg) +
                  " sample" + (rd.nperseg == 1 ? "" : "s") + ", whose " +
                  window_name(opt.window) + " window is all zero";
          usage = true;
          handover.stop();
          continue;
        }
        for (std::size_t c = 0; c < nch; ++c) {
          ch.welch.push_back(std::make_unique<Welch>(opt.window, opt.detrend, rd.nperseg,
                                                     overlap_samples(opt.overlap, rd.nperseg),
                                                     opt.average));
          if (hold_peaks) ch.welch.back()->hold_peaks();
        }
      }
      std::size_t kept = 0;
      for (std::size_t c = 0; c < nch; ++c) {
        const double* x = block.values.data() + c;
        ch.welch[c]->feed(x, block.rows, nch);
        record::ChannelStats& st = ch.stats[c];
        st.add(x, block.rows, nch);
        kept += ch.welch[c]->kept();
      }
      if (kept * sizeof(double) > kMaxMedianBytes) {
        error = "--average median keeps every segment's periodogram: more than " +
                std::to_string(kMaxMedianBytes >> 20) + " MB for this file";
        handover.stop();
      }
    }
  } catch (const std::bad_alloc&) {
    error = "out of memory";
    handover.stop();
  }
  reader.join();
  if (rd.out_of_memory) throw std::bad_alloc();
  if (!rd.error.empty()) return failure(name + ": " + rd.error, rd.usage);
  if (src.failed()) return failure(escaped(src.error()));
  if (!error.empty()) return failure(name + ": " + error, usage);
  return std::nullopt;
}

// Step 2: what the estimate needs of the record: two samples, a usable rate,
// bands up to the Nyquist frequency (within the rounding of a rate found
// from times), and for --as a unit of acceleration.
std::optional<FileOutcome> check_record(const record::Source& src, const Options& opt,
                                        const std::string& name) {
  if (const std::string why = src.unusable(); !why.empty()) {
    return failure(name + ": " + escaped(why));
  }
  const double rate = src.rate();
  const double nyquist = rate / 2;
  for (const auto& b : opt.bands) {
    if (b.second > nyquist * (1 + 1e-9)) {
      return failure(name + ": --band " + number_text(b.first) + ":" + number_text(b.second) +
                     " reaches beyond the Nyquist frequency, " + number_text(nyquist) + " Hz");
    }
  }
  if (opt.as != Quantity::kAcceleration) {
    for (std::size_t c = 0; c < src.channels(); ++c) {
      Integration in;
      if (!integration_of(src.units()[c], opt.as, in)) {
        const std::string& unit = src.units()[c];
        return failure(name + ": " + (src.channels() > 1 ? escaped(src.names()[c]) + ": " : "") +
                       "--as " + quantity_name(opt.as) + " takes a record in " +
                       kAccelerationUnits + ", not " +
                       (unit.empty() ? std::string("one of unknown unit") : "\"" + escaped(unit) + "\"") +
                       " (--units NAME gives every channel's)");
      }
    }
  }
  return std::nullopt;
}

// Step 3: a record shorter than one segment is one segment by itself; its
// samples are all still in the first segment's buffer.
void whole_record_segment(Channels& ch, const Options& opt, std::size_t nch, std::uint64_t samples) {
  if (!ch.welch.empty() && ch.welch[0]->segments() != 0) return;
  const auto n = static_cast<std::size_t>(samples);
  for (std::size_t c = 0; c < nch; ++c) {
    std::vector<double> all = ch.welch[c]->pending(n);
    ch.welch[c] = std::make_unique<Welch>(opt.window, opt.detrend, n, overlap_samples(opt.overlap, n),
                                          opt.average);
    ch.welch[c]->feed(all.data(), all.size());
  }
}

// The estimate's degrees of freedom at the lines between 0 Hz and the
// Nyquist line; 0 for the maximum, which has none.
double degrees_of_freedom(const Welch& w, Average average) {
  switch (average) {
    case Average::kMedian:
      return median_dof(w.window(), w.step(), w.segments());
    case Average::kMax:
      return 0;
    case Average::kMean:
      break;
  }
  return equivalent_dof(w.window(), w.step(), w.segments());
}

// Step 4: each channel's density, of the quantity asked for, and its unit;
// a line that is not a finite number fails the file.
std::optional<FileOutcome> densities(const record::Source& src, const Options& opt,
                                     const std::string& name, const Channels& ch, double from,
                                     std::vector<std::vector<double>>& p,
                                     std::vector<std::string>& units) {
  const std::size_t nch = src.channels();
  const double rate = src.rate();
  const double df = rate / static_cast<double>(ch.welch[0]->nperseg());
  p.assign(nch, {});
  units = src.units();
  for (std::size_t c = 0; c < nch; ++c) {
    p[c] = ch.welch[c]->density(rate);
    Integration in;
    if (opt.as != Quantity::kAcceleration) {
      integration_of(src.units()[c], opt.as, in);
      units[c] = in.unit;
    }
    for (std::size_t k = 0; k < p[c].size(); ++k) {
      const double f = static_cast<double>(k) * df;
      p[c][k] *= integration_factor(opt.as, in.scale, f, from);
      if (!std::isfinite(p[c][k])) {
        return failure(name + ": " + (nch > 1 ? escaped(src.names()[c]) + ": " : std::string()) +
                       "the PSD at " + number_text(f) + " Hz is " + shortest(p[c][k]) +
                       ": the record holds values too large to square");
      }
    }
  }
  return std::nullopt;
}

// The segments of a record whose reading went well, handed to the caller
// that combines them with other records' (segment_file).
FileOutcome keep_segments(const record::Source& src, Channels& ch, const std::string& notes,
                          RecordSegments& into) {
  const std::size_t nch = src.channels();
  into.columns.resize(nch);
  for (std::size_t c = 0; c < nch; ++c) into.columns[c] = nch == 1 ? "psd" : src.names()[c];
  into.units = src.units();
  into.rate = src.rate();
  into.samples = src.rows();
  into.welch = std::move(ch.welch);
  FileOutcome fo;
  fo.diagnostics = notes;
  fo.ok = true;
  return fo;
}

// The notes on each channel's samples: a run at an extreme, the sign of a
// clipped record.
std::string clipping_notes(const std::string& name, const std::vector<ChannelSummary>& channels) {
  std::string notes;
  for (const ChannelSummary& c : channels) {
    const record::ChannelStats& s = c.stats;
    if (!s.clipped()) continue;
    notes += name + ": " + (channels.size() > 1 ? escaped(c.name) + ": " : "") +
             std::to_string(s.longest_run_at_extreme()) + " samples in a row at " +
             number_text(s.clip_value()) + (c.signal_unit.empty() ? "" : " " + escaped(c.signal_unit)) +
             ", the record's " + (s.clip_value() == s.max() ? "maximum" : "minimum") +
             ": it may have been clipped\n";
  }
  return notes;
}

FileOutcome run(const std::string& path, const Options& opt,
                std::atomic<std::uint64_t>& bytes_read, RecordSegments* into = nullptr) {
  const std::string name = escaped(path);
  record::Source src;
  if (!src.open(path, opt.record)) return failure(escaped(src.error()));
  const std::size_t nch = src.channels();
  Channels ch;
  if (auto f = transform(src, opt, name, bytes_read, into != nullptr && into->hold_peaks, ch)) return *f;
  if (auto f = check_record(src, opt, name)) return *f;
  std::string notes = src.notes();
  if (into != nullptr) return keep_segments(src, ch, notes, *into);
  const std::uint64_t samples = src.rows();
  const double rate = src.rate();
  whole_record_segment(ch, opt, nch, samples);

  const Welch& w0 = *ch.welch[0];
  const std::size_t n = w0.nperseg();
  const std::size_t segments = w0.segments();
  const double df = rate / static_cast<double>(n);
  const double dof = degrees_of_freedom(w0, opt.average);
  if (segments == 1) {
    notes += name + ": one segment: no averaging" +
             (dof > 0 ? "; the estimate has " + number_text(dof, 4) + " degrees of freedom" : "") +
             "\n";
  }
  const double from = opt.as_from > 0 ? opt.as_from : df;
  const double last = static_cast<double>(n / 2) * df;
  if (opt.as != Quantity::kAcceleration && from > last) {
    notes += name + ": --as-from " + number_text(from) + " Hz lies above the last line, " +
             number_text(last) + " Hz: the " + quantity_name(opt.as) + " PSD is 0 throughout\n";
  }
  std::vector<std::vector<double>> p;
  std::vector<std::string> units;
  if (auto f = densities(src, opt, name, ch, from, p, units)) return *f;

  std::vector<std::string> columns(nch);
  for (std::size_t c = 0; c < nch; ++c) columns[c] = nch == 1 ? "psd" : src.names()[c];
  // The result and its parameters go in as one set. The parameters' name is
  // 7 characters longer than the result's: for an input whose name is near
  // the system's limit it cannot be made, and the result stands without it
  // (a plot then shows no units).
  const std::string out = psd_path(path, opt);
  const std::string params_out = params_path(path, opt);
  const bool with_params = std::filesystem::path(params_out).filename().string().size() <= kMaxName;
  Estimate e;
  e.columns = columns;
  e.units = units;
  e.density = std::move(p);
  e.rate = rate;
  e.samples = samples;
  e.nperseg = n;
  e.noverlap = n - w0.step();
  e.segments = segments;
  e.dof = dof;
  e.average = average_name(opt.average);
  e.signal_units = src.units();
  e.stats = ch.stats;
  e.quantity = opt.as;
  e.from = from;
  std::vector<Companion> companions;
  if (opt.mergeable && with_params) companions.push_back(file_sums(path, opt, ch.welch, dof, columns));
  FileOutcome fo;
  const std::string written =
      write_estimate(e, opt, out, with_params ? params_out : std::string(), companions, fo.channels);
  if (!written.empty()) return failure(name + ": " + written);
  if (!with_params) {
    notes += name + ": no " + escaped(std::filesystem::path(params_out).filename().string()) +
             ": the name would be too long\n";
  }
  notes += clipping_notes(name, fo.channels);

  std::string extras;
  if (src.time_ignored()) extras += ", time column ignored for --rate";
  if (src.bad_lines() != 0) {
    extras += ", " + std::to_string(src.bad_lines()) + " bad line" +
              (src.bad_lines() == 1 ? "" : "s") + " skipped (the first: " +
              escaped(src.first_bad_line()) + ")";
  }
  for (std::size_t c = 0; c < nch; ++c) {
    fo.summary += summary_line(path, fo.channels[c], nch > 1, opt.bands, extras) + "\n";
  }
  fo.diagnostics = notes;
  fo.ok = true;
  return fo;
}

}  // namespace

std::size_t segment_for(double rate, double df) {
  const double n = std::round(rate / df);
  if (!(n >= 1.0)) return 1;
  return n > static_cast<double>(kMaxNperseg) ? kMaxNperseg + 1 : static_cast<std::size_t>(n);
}

bool SegmentLength::add(std::uint64_t k, double time) {
  // k: the rows before this one.
  if (n_ != 0) return true;
  if (k == 1) {
    first_guess_ = segment_for(1.0 / time, df_);
    if (first_guess_ <= 2) n_ = first_guess_;
  } else if (k >= 1 && k + 1 == first_guess_) {
    n_ = segment_for(static_cast<double>(k) / time, df_);
  }
  return n_ != 0;
}

bool window_vanishes(Window w, std::size_t n) {
  double power = 0;
  for (const double v : window_values(w, n)) power += v * v;
  // Cosine sums cancel to within rounding at a single sample, not to zero.
  return power <= 1e-24 * static_cast<double>(n);
}

FileOutcome analyse(const std::string& path, const Options& opt,
                    std::atomic<std::uint64_t>& bytes_read) {
  try {
    return run(path, opt, bytes_read);
  } catch (const std::bad_alloc&) {
    return failure(escaped(path) + ": out of memory");
  } catch (const std::system_error& e) {
    return failure(escaped(path) + ": " + e.what());
  }
}

FileOutcome segment_file(const std::string& path, const Options& opt,
                         std::atomic<std::uint64_t>& bytes_read, RecordSegments& into) {
  try {
    return run(path, opt, bytes_read, &into);
  } catch (const std::bad_alloc&) {
    return failure(escaped(path) + ": out of memory");
  } catch (const std::system_error& e) {
    return failure(escaped(path) + ": " + e.what());
  }
}

}  // namespace psd
