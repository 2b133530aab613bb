/*
 * Combines many record files, or saved partial results, into one PSD estimate. run_campaign
 * segments each file, the first alone and the rest on worker threads through front::run_in_order.
 * run_merge reads saved parts one after another. Both feed every part into one Totals, whose join
 * turns away any part whose channels, units, rate, segment length, overlap, window, detrend or
 * average differ from the first part's. Totals holds exact per-channel, per-line sums for a mean,
 * or running maxima for an envelope, plus counts and dof terms. finish scales these into a
 * density, checks it, and writes the estimate, parameter and sums files.
 */
#include "campaign.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

#include "batch.h"
#include "csv_text.h"
#include "excerpt.h"
#include "exact_sum.h"
#include "front.h"
#include "psd_result.h"
#include "stats.h"
#include "sums_file.h"

namespace psd {
namespace {

// Rates that differ by less than this part of the smaller are one rate: a
// text record's rate comes from its first and last times, which a logger
// writes to a few digits.
constexpr double kRateTolerance = 1e-6;

// What the parts of a campaign must share.
struct Shape {
  // Compared as whole vectors, so the same channels in another order count as different.
  std::vector<std::string> columns;
  std::vector<std::string> units;
  // Compared within kRateTolerance, not exactly.
  double rate = 0;
  std::size_t nperseg = 0;
  std::size_t noverlap = 0;
  std::string window;
  double overlap = 0;
  std::string detrend;
  std::string average;
};

// Joins the escaped names with ", ", so {"x", "y"} gives "x, y"; an empty vector gives "none".
std::string list(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& x : v) s += (s.empty() ? "" : ", ") + escaped(x);
  return s.empty() ? "none" : s;
}

// Why the part `name` of shape s cannot join the campaign of `first`; "".
std::string differs(const std::string& name, const Shape& s, const std::string& first,
                    const Shape& f) {
  std::string what;
  if (s.columns != f.columns) {
    what = "channels " + list(s.columns) + ", not " + list(f.columns);
  } else if (s.units != f.units) {
    // An empty unit is shown as "(none)", so the message never has a blank where a unit should be.
    std::vector<std::string> a, b;
    for (const std::string& u : s.units) a.push_back(u.empty() ? "(none)" : u);
    for (const std::string& u : f.units) b.push_back(u.empty() ? "(none)" : u);
    what = "units " + list(a) + ", not " + list(b);
  } else if (std::fabs(s.rate - f.rate) > kRateTolerance * std::fmin(s.rate, f.rate)) {
    what = "rate " + shortest(s.rate) + " Hz, not " + shortest(f.rate) + " Hz";
  } else if (s.nperseg != f.nperseg) {
    what = "segments of " + std::to_string(s.nperseg) + " samples, not " +
           std::to_string(f.nperseg);
  } else if (s.noverlap != f.noverlap || s.overlap != f.overlap) {
    what = "overlap " + shortest(s.overlap) + " (" + std::to_string(s.noverlap) +
           " samples), not " + shortest(f.overlap) + " (" + std::to_string(f.noverlap) + ")";
  } else if (s.window != f.window) {
    what = "window " + s.window + ", not " + f.window;
  } else if (s.detrend != f.detrend) {
    what = "detrend " + s.detrend + ", not " + f.detrend;
  } else if (s.average != f.average) {
    what = "average " + s.average + ", not " + f.average;
  } else {
    return {};
  }
  // Gives, for example, "b.csv: rate 500 Hz, not 1000 Hz as a.csv".
  return escaped(name) + ": " + what + " as " + escaped(first);
}

// The campaign so far: its shape, the first part's name, and the exact sums.
struct Totals {
  bool started = false;
  std::string first;
  Shape shape;
  // Finish uses this smallest rate for the scale, the Nyquist check and line frequencies.
  double rate = 0;  // the smallest
  std::uint64_t files = 0;
  std::uint64_t samples = 0;
  std::uint64_t segments = 0;
  // Summed exactly over all parts; finish divides the squared segment count by it to get the
  // degrees of freedom.
  ExactSum dof_terms;
  std::vector<std::vector<ExactSum>> sums;  // a channel's lines
  std::vector<std::vector<double>> peaks;   // a channel's lines, --average max

  // Checks a part against the first; "" when it may go in, and then the
  // shape, rate and counts are taken (the lines are the caller's).
  std::string join(const std::string& name, const Shape& s, std::uint64_t part_files,
                   std::uint64_t part_samples, std::uint64_t part_segments) {
    // The first part fixes the shape and sizes only one of sums or peaks: nperseg/2+1 lines, so
    // 1024 samples give 513 lines.
    if (!started) {
      started = true;
      first = name;
      shape = s;
      rate = s.rate;
      const std::size_t lines = s.nperseg / 2 + 1;
      if (s.average == "max") {
        peaks.assign(s.columns.size(), std::vector<double>(lines, 0.0));
      } else {
        sums.assign(s.columns.size(), std::vector<ExactSum>(lines));
      }
    } else {
      std::string why = differs(name, s, first, shape);
      if (!why.empty()) return why;
      rate = std::fmin(rate, s.rate);
    }
    // The first part's counts are added too; a rejected part adds nothing.
    files += part_files;
    samples += part_samples;
    segments += part_segments;
    return {};
  }
};

std::string result_path(const Campaign& c, const Options& opt, const char* ending) {
  return results::result_folder(c.name, opt.out_dir) + c.name + ending;
}

// The result of the totals: written, its summary line printed. Returns the
// exit status.
int finish(const Totals& t, const Options& given, const Campaign& c, const char* program) {
  const std::string name = escaped(c.name);
  auto fail = [&](const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", program, why.c_str());
    return 1;
  };
  // Checked before the division by the segment count below.
  if (t.segments == 0) {
    return fail(name + ": no file holds a whole segment of " +
                std::to_string(t.shape.nperseg) + " samples: nothing to average");
  }
  if (t.shape.average == "max" && given.confidence > 0) {
    return fail("--confidence gives the bounds of a mean, not of an envelope (" + name + ")");
  }
  // The window and overlap come from the stored shape, so merged parts are scaled with what they
  // were computed with.
  Options opt = given;
  parse_window(t.shape.window, opt.window);
  opt.overlap = t.shape.overlap;
  const Shape& s = t.shape;
  const std::size_t n = s.nperseg;
  const double rate = t.rate;
  for (const auto& b : opt.bands) {
    // Bands must stay below half of the smallest rate.
    if (b.second > rate / 2) {
      return fail(name + ": --band " + number_text(b.first) + ":" + number_text(b.second) +
                  " reaches beyond the Nyquist frequency, " + number_text(rate / 2) + " Hz");
    }
  }
  // The density as Welch::density scales one record's sum, with the
  // campaign's segments.
  double window_power = 0;
  // scale is 1/(rate · Σw²), the same for every line.
  for (const double w : window_values(opt.window, n)) window_power += w * w;
  const double scale = 1.0 / (rate * window_power);
  const double count = static_cast<double>(t.segments);
  const bool envelope = s.average == "max";
  const std::size_t nch = s.columns.size();
  const std::size_t lines = n / 2 + 1;
  Estimate e;
  e.columns = s.columns;
  e.units = s.units;
  e.density.assign(nch, std::vector<double>(lines, 0.0));
  for (std::size_t ch = 0; ch < nch; ++ch) {
    for (std::size_t k = 0; k < lines; ++k) {
      const bool single = k == 0 || (n % 2 == 0 && k == n / 2);
      // An envelope's peaks are not divided by the segment count; a mean's exact sum is rounded
      // once and then divided.
      double v = (envelope ? t.peaks[ch][k] : t.sums[ch][k].rounded()) * scale;
      if (!single) v *= 2.0;
      if (!envelope) v /= count;
      if (!std::isfinite(v)) {
        return fail(name + ": " + (nch > 1 ? escaped(s.columns[ch]) + ": " : std::string()) +
                    "the PSD at " + number_text(static_cast<double>(k) * rate / static_cast<double>(n)) +
                    " Hz is " + shortest(v) + ": the records hold values too large to square");
      }
      e.density[ch][k] = v;
    }
  }
  const double k = count;
  e.rate = rate;
  e.samples = t.samples;
  e.nperseg = n;
  e.noverlap = s.noverlap;
  e.segments = static_cast<std::size_t>(t.segments);
  // With K segments, dof = K² / Σ dof terms.
  e.dof = k * k / t.dof_terms.rounded();
  e.average = envelope ? "max" : "mean";

  Sums sums;
  sums.detrend = s.detrend;
  sums.files = t.files;
  sums.dof_terms = t.dof_terms;
  sums.columns = s.columns;
  // Each peak becomes a one-part ExactSum, so the sums file has one shape for both averages;
  // run_merge reads it back with rounded().
  if (envelope) {
    sums.lines.assign(nch, std::vector<ExactSum>(lines));
    for (std::size_t ch = 0; ch < nch; ++ch) {
      for (std::size_t j = 0; j < lines; ++j) sums.lines[ch][j].add(t.peaks[ch][j]);
    }
  } else {
    sums.lines = t.sums;
  }
  FileOutcome fo;
  const std::string written =
      write_estimate(e, opt, result_path(c, opt, result_format::kPsdEnding),
                     result_path(c, opt, result_format::kPsdParamsEnding),
                     {{result_path(c, opt, result_format::kPsdSumsEnding), sums_text(sums)}},
                     fo.channels);
  if (!written.empty()) return fail(name + ": " + written);
  fo.ok = true;
  // For example ", 3 files", or ", 1 file".
  const std::string files =
      ", " + std::to_string(t.files) + (t.files == 1 ? " file" : " files");
  for (const ChannelSummary& cs : fo.channels) {
    fo.summary += summary_line(c.name, cs, nch > 1, opt.bands, files) + "\n";
  }
  if (!c.quiet) front::print_lines(stdout, fo.summary);
  if (!c.summary.empty()) {
    const std::string text =
        summary_header(opt.bands) + summary_rows(c.name, fo, opt.bands);
    // A failed summary-file write makes the exit status 1 even though the estimate was written.
    if (!front::write_summary_file(program, c.summary, text)) return 1;
  }
  return 0;
}

// Only the settings shared by all parts; the caller fills in the columns, units, rate and sizes.
Shape campaign_shape(const Options& opt, const Campaign& c) {
  Shape s;
  s.window = window_name(opt.window);
  s.overlap = opt.overlap;
  s.detrend = detrend_name(opt.detrend);
  s.average = c.envelope ? "max" : "mean";
  return s;
}

}  // namespace

std::vector<std::string> campaign_results(const Campaign& c, const Options& opt) {
  return {result_path(c, opt, result_format::kPsdEnding),
          result_path(c, opt, result_format::kPsdParamsEnding),
          result_path(c, opt, result_format::kPsdSumsEnding)};
}

int run_campaign(const std::vector<std::string>& files, const Options& opt, const Campaign& c,
                 const char* program) {
  Totals totals;
  std::mutex m;
  std::atomic<bool> stop{false};
  // Written under m by workers and read only after all of them have finished.
  bool failed = false;
  bool usage = false;
  // Notes of files not yet printed (files print in input order); most
  // files have none, so this stays small.
  std::map<std::size_t, std::string> notes;
  std::atomic<std::uint64_t> bytes{0};

  // Each file's segments summed, and their peaks held beside the sums for an
  // envelope: the per-file estimate itself is always the mean's.
  Options file_opt = opt;
  // Each file is averaged as a mean; an envelope's maxima come from hold_peaks instead.
  file_opt.average = Average::kMean;
  auto analyse = [&](std::size_t i) {
    // Read without the lock: once it is set, files not yet begun are skipped, while files already
    // running still finish.
    if (stop) return;
    const std::string& path = files[i];
    RecordSegments seg;
    seg.hold_peaks = c.envelope;
    FileOutcome fo = segment_file(path, file_opt, bytes, seg);
    std::string said = fo.diagnostics;
    // Held through join and the accumulation, because Totals is shared by all workers.
    const std::lock_guard lock(m);
    if (!fo.ok) {
      stop = true;
      failed = true;
      // If any failing file reports a usage error, the exit status is 2.
      usage = usage || fo.usage;
    } else {
      Shape s = campaign_shape(opt, c);
      s.columns = seg.columns;
      s.units = seg.units;
      s.rate = seg.rate;
      const Welch& w0 = *seg.welch[0];
      s.nperseg = w0.nperseg();
      // noverlap is nperseg minus the step, so 256 samples with a step of 128 give 128.
      s.noverlap = w0.nperseg() - w0.step();
      const std::size_t k = w0.segments();
      // Each input counts as one file.
      const std::string why = totals.join(path, s, 1, seg.samples, k);
      if (!why.empty()) {
        said += why + "\n";
        stop = true;
        failed = true;
      } else if (k == 0) {
        said += escaped(path) + ": " + std::to_string(seg.samples) +
                " samples, shorter than a segment of " + std::to_string(s.nperseg) +
                ": no segment from it\n";
      } else {
        totals.dof_terms.add(dof_term(k, equivalent_dof(w0.window(), w0.step(), k)));
        for (std::size_t ch = 0; ch < seg.welch.size(); ++ch) {
          const std::vector<double>& v = c.envelope ? seg.welch[ch]->peaks() : seg.welch[ch]->power_sum();
          if (c.envelope) {
            std::vector<double>& peaks = totals.peaks[ch];
            // The envelope keeps each line's largest value over all files.
            for (std::size_t j = 0; j < v.size(); ++j) peaks[j] = std::fmax(peaks[j], v[j]);
          } else {
            std::vector<ExactSum>& sums = totals.sums[ch];
            for (std::size_t j = 0; j < v.size(); ++j) sums[j].add(v[j]);
          }
        }
      }
    }
    if (!said.empty()) notes[i] = std::move(said);
  };
  // Takes the note under the lock but prints it outside, so printing does not hold up the workers.
  auto report = [&](std::size_t i) {
    std::string said;
    {
      const std::lock_guard lock(m);
      const auto it = notes.find(i);
      if (it == notes.end()) return;
      said = std::move(it->second);
      notes.erase(it);
    }
    front::print_lines(stderr, said);
  };

  front::BatchSettings settings;
  settings.program = program;
  settings.threads = c.threads;
  settings.bytes = &bytes;
  // The first file alone, so that every other one is compared with it.
  if (!files.empty()) {
    analyse(0);
    report(0);
  }
  if (files.size() > 1) {
    // Indices shift by one, since file 0 has already been done.
    front::run_in_order(
        files.size() - 1, settings, [&](std::size_t i) { analyse(i + 1); },
        [&](std::size_t i) { report(i + 1); });
  }
  if (failed) {
    std::fprintf(stderr, "%s: %s: not written: a file of the campaign failed\n", program,
                 escaped(c.name + result_format::kPsdEnding).c_str());
    // The failure message names the result that is not written, not the failing file; that file's
    // own note has already been printed.
    return usage ? 2 : 1;
  }
  return finish(totals, opt, c, program);
}

// Reads the parts in order and stops at the first one that cannot be read or does not match;
// nothing is written then.
int run_merge(const std::vector<std::string>& results, const Options& opt, const Campaign& c,
              const char* program) {
  Totals totals;
  for (const std::string& r : results) {
    Part p;
    std::string why = read_part(r, p);
    if (why.empty()) {
      Shape s;
      s.columns = p.columns;
      s.units = p.units;
      s.rate = p.rate;
      s.nperseg = p.nperseg;
      s.noverlap = p.noverlap;
      s.window = p.window;
      s.overlap = p.overlap;
      s.detrend = p.sums.detrend;
      s.average = p.average;
      // The part's file count comes from its sums, so merged parts keep the number of files they
      // covered.
      why = totals.join(r, s, p.sums.files, p.samples, p.segments);
    }
    if (!why.empty()) {
      front::print_lines(stderr, why + "\n");
      std::fprintf(stderr, "%s: %s: not written\n", program,
                   escaped(c.name + result_format::kPsdEnding).c_str());
      return 1;
    }
    totals.dof_terms.add(p.sums.dof_terms);
    for (std::size_t ch = 0; ch < p.columns.size(); ++ch) {
      for (std::size_t j = 0; j < p.sums.lines[ch].size(); ++j) {
        if (p.average == "max") {
          // A max part stores one peak per line, and rounded() gives it back.
          totals.peaks[ch][j] = std::fmax(totals.peaks[ch][j], p.sums.lines[ch][j].rounded());
        } else {
          totals.sums[ch][j].add(p.sums.lines[ch][j]);
        }
      }
    }
  }
  return finish(totals, opt, c, program);
}

}  // namespace psd
