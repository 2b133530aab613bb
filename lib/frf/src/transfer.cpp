/*
 * Estimates one file's transfer functions from rows already opened. A reader thread fills blocks
 * and passes them through a handover, while this thread feeds them to the cross-spectra, holding
 * them back until the segment length is known. After the rows end, every response's estimates are
 * checked at every line before any output is opened. Then the table and its parameters are written
 * and committed as one set, and the per-channel summaries with their resonances are built. analyse
 * and analyse_pair only open one record or two, and turn allocation and system errors into
 * failures of the file.
 */
#include "transfer.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "analysis.h"  // quarn-psd's: the segment length
#include "column_roles.h"
#include "cross.h"
#include "csv_text.h"
#include "estimate.h"
#include "excerpt.h"
#include "handover.h"
#include "result_file.h"
#include "rows.h"
#include "stats.h"

namespace frf {
namespace {

// Values read at a time: rows of all channels, so that a block's size does
// not grow with the channel count.
constexpr std::size_t kBlockValues = 65536;
// The longest file name most file systems take (bytes, or UTF-16 units).
constexpr std::size_t kMaxName = 255;

// Rows of every channel, and their times while the segment length waits for them.
struct Block {
  // Row-major, nch values a row: row i starts at i * nch.
  std::vector<double> values;
  // One time per row, filled only while the length is guessed; otherwise empty.
  std::vector<double> times;
  // The rows actually read; 0 marks the end of the record.
  std::size_t rows = 0;
};

// A failure that ends the file's analysis: the message for standard error.
FileOutcome failure(const std::string& message, bool usage = false) {
  // ok stays false, the text goes to both diagnostics and message, and usage marks a status-2
  // failure.
  return front::failed<FileOutcome>(message, usage);
}

// The file's estimate from its rows, opened.
FileOutcome run(const std::string& path, const Options& opt, Rows& src,
                std::atomic<std::uint64_t>& bytes_read) {
  const std::string name = escaped(path);
  const std::size_t ref = src.reference();
  const std::vector<std::size_t>& resp = src.responses();
  const std::size_t nch = src.width();
  // A block holds at most kBlockValues values: with three channels that is 21845 rows, and it is
  // at least one row however wide.
  const std::size_t max_rows = std::max<std::size_t>(1, kBlockValues / nch);

  // The segment length: known at once, or (--df on a timed record) from the
  // time steps of the first segment's rows, which wait meanwhile.
  const bool guess = opt.df > 0 && src.known_rate() == 0;
  // 0 means not yet known; only the guessed case starts there.
  std::size_t nperseg = guess ? 0 : opt.df > 0 ? psd::segment_for(src.known_rate(), opt.df) : opt.nperseg;
  psd::SegmentLength length(opt.df);
  const std::string too_long = "--df " + psd::number_text(opt.df) +
                               " asks for segments of more than " +
                               std::to_string(psd::kMaxNperseg) + " samples";
  std::vector<Block> waiting;
  std::size_t waiting_rows = 0;
  std::unique_ptr<CrossSpectra> cs;
  // Creates the spectra for segments of n samples, then feeds every held block in arrival order
  // before any later one. It returns false, creating nothing, when the window is all zero at that
  // length.
  auto start = [&](std::size_t n) -> bool {
    if (psd::window_vanishes(opt.window, n)) return false;
    cs = std::make_unique<CrossSpectra>(opt.window, opt.detrend, n, psd::overlap_samples(opt.overlap, n),
                                        ref, resp);
    for (const Block& w : waiting) cs->feed(w.values.data(), w.rows, nch);
    waiting.clear();
    return true;
  };
  // A usage failure naming --df or --nperseg, whichever set the length.
  auto vanished = [&](std::size_t n) {
    return failure(name + ": --" + (opt.df > 0 ? "df " + psd::number_text(opt.df) : "nperseg " + std::to_string(n)) +
                       ": segments of " + std::to_string(n) + " sample" + (n == 1 ? "" : "s") +
                       ", whose " + psd::window_name(opt.window) + " window is all zero",
                   true);
  };
  // A length already too long fails before any thread starts.
  if (nperseg > psd::kMaxNperseg) return failure(name + ": " + too_long, true);

  // The rows are read on a thread of their own while this one transforms.
  psd::Handover<Block> handover;
  std::string read_error;
  // The reader stops on a block of no rows, or when put is refused after a stop. It adds only the
  // growth of src.bytes_read since its last report. finish runs in every case, so take ends the
  // loop below.
  std::thread reader([&] {
    try {
      std::uint64_t reported = 0;
      for (;;) {
        Block b = handover.blank();
        b.values.resize(max_rows * nch);
        b.times.resize(guess ? max_rows : 0);
        b.rows = src.read(b.values.data(), guess ? b.times.data() : nullptr, max_rows);
        const std::uint64_t now = src.bytes_read();
        bytes_read += now - reported;
        reported = now;
        if (b.rows == 0 || !handover.put(std::move(b))) break;
      }
    } catch (const std::bad_alloc&) {
      read_error = "out of memory while reading";
    } catch (const std::exception& e) {
      read_error = e.what();
    }
    handover.finish();
  });
  std::optional<FileOutcome> stopped;  // a failure found while the rows come
  try {
    std::uint64_t seen = 0;
    Block block;
    while (handover.take(block)) {
      if (stopped) continue;  // drained, so that the reader can end
      const std::size_t n = block.rows;
      // Each time goes with its row number in the whole record; once the length settles, the rest
      // of the block's times are ignored.
      for (std::size_t i = 0; guess && nperseg == 0 && i < n; ++i) {
        if (length.add(seen + i, block.times[i])) nperseg = length.nperseg();
      }
      seen += n;
      // Only rows held while the length is unknown count. More than kMaxNperseg of them fail as
      // too long, which also bounds what is held.
      if (nperseg == 0) waiting_rows += n;
      if (nperseg > psd::kMaxNperseg || waiting_rows > psd::kMaxNperseg) {
        stopped = failure(name + ": " + too_long, true);
      } else if (nperseg == 0) {
        waiting.push_back(std::move(block));
        continue;
      } else if (!cs && !start(nperseg)) {
        stopped = vanished(nperseg);
      } else {
        cs->feed(block.values.data(), n, nch);
      }
      // After stop, the loop keeps taking blocks until the reader calls finish.
      if (stopped) handover.stop();
    }
  } catch (const std::bad_alloc&) {
    stopped = failure(name + ": out of memory");
    handover.stop();
  }
  // Joined before any return, so the thread never outlives the locals it captures.
  reader.join();
  // Failures rank in this order: a reader exception, one found while feeding, the source's error,
  // then an unusable record.
  if (!read_error.empty()) return failure(name + ": " + read_error);
  if (stopped) return *stopped;
  if (src.failed()) return failure(escaped(src.error()));
  if (const std::string why = src.unusable(); !why.empty()) {
    return failure(name + ": " + escaped(why));
  }
  const std::uint64_t samples = src.rows();
  const double rate = src.rate();
  if (!cs) {
    // A record shorter than the first guess: its own rate decides.
    nperseg = psd::segment_for(rate, opt.df);
    if (nperseg > psd::kMaxNperseg) return failure(name + ": " + too_long, true);
    if (!start(nperseg)) return vanished(nperseg);
  }
  std::string notes = src.notes();
  // A record shorter than one segment is one segment by itself; its rows are
  // all still waiting in the first segment.
  if (cs->segments() == 0) {
    const auto n = static_cast<std::size_t>(samples);
    // Rows come back as one reference value then the responses, so the new spectra take reference
    // 0 and responses 1, 2, ...; with three responses, own is {1, 2, 3}.
    const std::vector<double> rows = cs->pending_rows(n);
    std::vector<std::size_t> own(resp.size());
    for (std::size_t j = 0; j < own.size(); ++j) own[j] = j + 1;
    if (psd::window_vanishes(opt.window, n)) return vanished(n);
    cs = std::make_unique<CrossSpectra>(opt.window, opt.detrend, n, psd::overlap_samples(opt.overlap, n), 0, own);
    cs->feed(rows.data(), n, 1 + resp.size());
  }
  const std::size_t n = cs->nperseg();
  const std::size_t segments = cs->segments();
  const std::size_t lines = cs->lines();
  // The line spacing: 1000 Hz over 1024 samples gives about 0.977 Hz.
  const double df = rate / static_cast<double>(n);
  const double dof = psd::equivalent_dof(cs->window(), cs->step(), segments);
  if (segments == 1) {
    notes += name + ": one segment: no averaging, and a coherence of 1 at every line\n";
  }
  const std::vector<std::string>& names = src.names();
  const std::vector<std::string>& units = src.units();

  // Each response's estimates, every one checked before anything is written.
  const bool bounds = opt.confidence > 0;
  const double z = bounds ? normal_z(opt.confidence) : 0;
  std::vector<Estimate> est(resp.size());
  std::vector<std::vector<double>> mag(resp.size());
  for (std::size_t j = 0; j < resp.size(); ++j) {
    est[j] = estimate(*cs, j);
    mag[j].resize(lines);
    const std::string who = escaped(names[resp[j]]);
    for (std::size_t k = 0; k < lines; ++k) {
      const double f = static_cast<double>(k) * df;
      const std::string at = " at " + psd::number_text(f) + " Hz";
      // !(x > 0) also rejects NaN. The reference is checked first, so its lack of power is named
      // ahead of any response.
      if (!(cs->gxx()[k] > 0)) {
        return failure(name + ": the reference " + escaped(names[ref]) + " has no power" + at +
                       ": no transfer function there");
      }
      if (!(cs->gyy(j)[k] > 0)) return failure(name + ": " + who + " has no power" + at);
      mag[j][k] = std::abs(est[j].h1[k]);
      const bool end = k == 0 || (n % 2 == 0 && k == n / 2);
      const double e = bounds ? gain_error(est[j].coherence[k], end ? dof / 2 : dof) : 0;
      // Every value written below, the upper bound included, is checked here, so a failure writes
      // no result file.
      if (!std::isfinite(mag[j][k]) || !std::isfinite(std::abs(est[j].h2[k])) ||
          !std::isfinite(est[j].coherence[k]) || !std::isfinite(upper_bound(mag[j][k], e, z))) {
        return failure(name + ": " + who + ": the transfer function" + at +
                       " is not a finite number: the record holds values too large to square");
      }
    }
  }

  // The result and its parameters go in as one set; the parameters are left
  // out, with a note, where their name would pass the system's limit.
  const std::string out = frf_path(path, opt);
  const std::string params_out = params_path(path, opt);
  // Only the file name part is measured: a 256-byte name drops the parameters file but keeps the
  // result.
  const bool with_params = std::filesystem::path(params_out).filename().string().size() <= kMaxName;
  std::vector<std::string> paths = {out};
  if (with_params) paths.push_back(params_out);
  ResultSet set(paths);
  if (!set.open()) return failure(name + ": " + escaped(set.error()));
  ResultFile& file = set.file(0);
  {
    // Four columns per response, six with bounds, in the order put writes them below.
    std::string head = "frequency_hz";
    for (const std::size_t c : resp) {
      for (const char* what : {"_h1", "_phase_deg", "_h2", "_coherence"}) {
        head.append(",").append(csv_field(names[c] + what));
      }
      if (bounds) {
        head.append(",").append(csv_field(names[c] + "_h1_lower"));
        head.append(",").append(csv_field(names[c] + "_h1_upper"));
      }
    }
    file.write(head + "\n");
  }
  std::string line;
  char num[32];
  auto put = [&](double v) {
    line += ',';
    // to_chars with no precision writes the shortest text that reads back to the same double.
    line.append(num, std::to_chars(num, num + sizeof num, v).ptr);
  };
  for (std::size_t k = 0; k < lines; ++k) {
    const double f = static_cast<double>(k) * rate / static_cast<double>(n);
    // The same end lines as in the checks, so the bounds written are the ones checked.
    const bool end = k == 0 || (n % 2 == 0 && k == n / 2);
    line.assign(num, std::to_chars(num, num + sizeof num, f).ptr);
    for (std::size_t j = 0; j < resp.size(); ++j) {
      const double m = mag[j][k];
      put(m);
      put(phase_deg(est[j].h1[k]));
      put(std::abs(est[j].h2[k]));
      put(est[j].coherence[k]);
      if (bounds) {
        const double e = gain_error(est[j].coherence[k], end ? dof / 2 : dof);
        put(lower_bound(m, e, z));
        put(upper_bound(m, e, z));
      }
    }
    line += '\n';
    file.write(line);
  }

  FileOutcome fo;
  // Decibels of amplitude: 6 dB gives a ratio of about 1.995. resonances requires at least √2,
  // which is about 3.01 dB.
  const double prominence = std::pow(10.0, opt.prominence_db / 20.0);
  for (std::size_t j = 0; j < resp.size(); ++j) {
    ChannelSummary cs_;
    const std::size_t c = resp[j];
    cs_.name = names[c];
    if (!units[c].empty() || !units[ref].empty()) {
      // The response's unit over the reference's, with "1" for a reference that has none: m/s2
      // over N gives m/s2/N. With neither unit, the field stays empty.
      cs_.unit = units[c] + "/" + (units[ref].empty() ? "1" : units[ref]);
    }
    cs_.reference = names[ref];
    cs_.samples = samples;
    cs_.rate = rate;
    cs_.window = psd::window_name(opt.window);
    cs_.nperseg = n;
    cs_.overlap = opt.overlap;
    cs_.noverlap = n - cs->step();
    cs_.segments = segments;
    cs_.dof = dof;
    cs_.df = df;
    cs_.min_coherence = opt.min_coherence;
    cs_.lines = lines;
    // The number of lines below the coherence threshold, resonant or not.
    for (const double g2 : est[j].coherence) cs_.incoherent += g2 < opt.min_coherence ? 1 : 0;
    for (const Resonance& r : resonances(mag[j], est[j].coherence, df, opt.min_coherence, prominence)) {
      // Each peak keeps its H1 phase and coherence at its own line.
      cs_.peaks.push_back({r, phase_deg(est[j].h1[r.line]), est[j].coherence[r.line]});
    }
    fo.channels.push_back(std::move(cs_));
  }

  std::string params =
      "channel,reference,unit,rate_hz,samples,window,nperseg,overlap,noverlap,segments,dof,df_hz,"
      "confidence,min_coherence,columns\n";
  using result_format::Role;
  const unsigned width = bounds ? 6 : 4;
  // With bounds, two responses take columns 2–7 and 8–13.
  unsigned first = 2;  // the channel's first column; the frequency is column 1
  for (const ChannelSummary& c : fo.channels) {
    std::vector<result_format::ColumnRole> roles = {{first, Role::kMagnitude},
                                                    {first + 1, Role::kPhase},
                                                    {first + 2, Role::kH2Magnitude},
                                                    {first + 3, Role::kCoherence}};
    if (bounds) roles.insert(roles.end(), {{first + 4, Role::kLower}, {first + 5, Role::kUpper}});
    first += width;
    // The confidence field is empty when no bounds are asked for.
    params += csv_field(c.name) + "," + csv_field(c.reference) + "," + csv_field(c.unit) + "," +
              shortest(c.rate) + "," + std::to_string(c.samples) + "," + c.window + "," +
              std::to_string(c.nperseg) + "," + shortest(c.overlap) + "," +
              std::to_string(c.noverlap) + "," + std::to_string(c.segments) + "," +
              shortest(c.dof) + "," + shortest(c.df) + "," +
              (bounds ? shortest(opt.confidence) : std::string()) + "," +
              shortest(c.min_coherence) + "," + result_format::roles_field(roles) + "\n";
  }
  if (with_params) set.file(1).write(params);
  // The too-long note is added only after a successful commit.
  if (!set.commit()) return failure(name + ": " + escaped(set.error()));
  if (!with_params) {
    notes += name + ": no " + escaped(std::filesystem::path(params_out).filename().string()) +
             ": the name would be too long\n";
  }

  std::string extras;
  if (src.time_ignored()) extras += ", time column ignored for --rate";
  if (src.bad_lines() != 0) {
    extras += ", " + std::to_string(src.bad_lines()) + " bad line" +
              (src.bad_lines() == 1 ? "" : "s") + " skipped (the first: " +
              escaped(src.first_bad_line()) + ")";
  }
  // The same extras end every channel's summary line.
  for (const ChannelSummary& c : fo.channels) {
    fo.summary += summary_line(path, c, opt.prominence_db) + extras + "\n";
  }
  fo.diagnostics = notes;
  fo.ok = true;
  return fo;
}

}  // namespace

// bad_alloc and std::system_error, which std::thread throws when it cannot start a thread, become
// failures of the file.
FileOutcome analyse(const std::string& path, const Options& opt,
                    std::atomic<std::uint64_t>& bytes_read) {
  try {
    Rows rows;
    if (!rows.open(path, opt.record, opt.reference)) return failure(escaped(rows.error()));
    return run(path, opt, rows, bytes_read);
  } catch (const std::bad_alloc&) {
    return failure(escaped(path) + ": out of memory");
  } catch (const std::system_error& e) {
    return failure(escaped(path) + ": " + e.what());
  }
}

// Results take the name of path, the second record.
FileOutcome analyse_pair(const std::string& reference_path, const std::string& path,
                         const Options& opt, std::atomic<std::uint64_t>& bytes_read) {
  try {
    Rows rows;
    if (!rows.open_pair(reference_path, path, opt.record, opt.reference)) {
      return failure(escaped(rows.error()));
    }
    return run(path, opt, rows, bytes_read);
  } catch (const std::bad_alloc&) {
    return failure(escaped(path) + ": out of memory");
  } catch (const std::system_error& e) {
    return failure(escaped(path) + ": " + e.what());
  }
}

}  // namespace frf
