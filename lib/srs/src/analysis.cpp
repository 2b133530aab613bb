#include "analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "csv_text.h"
#include "excerpt.h"
#include "grid.h"
#include "record_blocks.h"
#include "result_file.h"
#include "result_format.h"
#include "result_paths.h"
#include "spool.h"

namespace srs {

namespace {

std::string g(double v, int digits = 6) {
  char b[40];
  std::snprintf(b, sizeof b, "%.*g", digits, v);
  return b;
}

constexpr struct {
  Kind kind;
  const char* name;
} kKindNames[] = {{Kind::kMaximax, "maximax"},
                  {Kind::kPos, "pos"},
                  {Kind::kNeg, "neg"},
                  {Kind::kPrimary, "primary"},
                  {Kind::kResidual, "residual"}};

// The role of a kind's column in the result.
result_format::Role role_of(Kind k) {
  using result_format::Role;
  switch (k) {
    case Kind::kMaximax: return Role::kMaximax;
    case Kind::kPos: return Role::kPos;
    case Kind::kNeg: return Role::kNeg;
    case Kind::kPrimary: return Role::kPrimary;
    case Kind::kResidual: return Role::kResidual;
  }
  return Role::kUnknown;
}

double value(const Extremes& e, Kind k) {
  switch (k) {
    case Kind::kMaximax: return e.maximax();
    case Kind::kPos: return e.pos();
    case Kind::kNeg: return e.neg();
    case Kind::kPrimary: return e.primary();
    case Kind::kResidual: return e.residual();
  }
  return 0;
}

constexpr std::size_t kBlock = 65536;

// The samples that may bound the pulse about an offset, gathered in the
// first pass before the peak is known: those whose distance from the offset
// exceeds every earlier one's (the first to reach any level is one of them),
// and those whose distance no later one's reaches (the last to reach any
// level is one of them). A record with too many of either (a long ramp or
// decay) gives up, and the pulse is looked for in the file.
class SpanCandidates {
 public:
  // The most of either kind kept.
  static constexpr std::size_t kMax = 4096;

  explicit SpanCandidates(double offset) : offset_(offset) {}
  double offset() const { return offset_; }

  void add(std::uint64_t i, double v, double t) {
    if (gave_up_) return;
    const double d = std::abs(v - offset_);
    if (rising_.empty() || d > rising_.back().d) rising_.push_back({i, d, t});
    while (!falling_.empty() && falling_.back().d <= d) falling_.pop_back();
    falling_.push_back({i, d, t});
    gave_up_ = rising_.size() > kMax || falling_.size() > kMax;
    if (gave_up_) rising_.clear(), falling_.clear();
  }

  // The first and last samples at least level from the offset, as find_span
  // finds them; false when given up.
  bool span(double level, PulseSpan& s) const {
    if (gave_up_) return false;
    s = PulseSpan{};
    const auto first = std::find_if(rising_.begin(), rising_.end(),
                                    [&](const Entry& e) { return e.d >= level; });
    if (first == rising_.end()) return true;
    const auto last = std::find_if(falling_.rbegin(), falling_.rend(),
                                   [&](const Entry& e) { return e.d >= level; });
    s = PulseSpan{first->i, last->i};
    return true;
  }

  // The time of sample i when it is one of the candidates.
  bool time_of(std::uint64_t i, double& t) const {
    for (const std::vector<Entry>* v : {&rising_, &falling_}) {
      for (const Entry& e : *v) {
        if (e.i == i) return t = e.t, true;
      }
    }
    return false;
  }

 private:
  struct Entry {
    std::uint64_t i;
    double d, t;
  };
  double offset_;
  std::vector<Entry> rising_, falling_;
  bool gave_up_ = false;
};

// What the first pass leaves of a channel for its pulse: the first samples,
// the level they start from, and the candidates for the pulse about that
// level and about 0.
struct ChannelStart {
  std::vector<double> first, first_times;
  double level = 0;
  std::vector<SpanCandidates> candidates;  // about the level, then about 0

  // Takes sample i, at time t.
  void add(std::uint64_t i, double v, double t) {
    if (i < kStartCount) {
      first.push_back(v);
      first_times.push_back(t);
      if (i + 1 == kStartCount) settle();
    } else {
      for (SpanCandidates& c : candidates) c.add(i, v, t);
    }
  }
  // After the last sample.
  void finish() {
    if (candidates.empty() && !first.empty()) settle();
  }

 private:
  // The level from the first samples, and the candidates from them.
  void settle() {
    std::vector<double> v = first;
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    level = *mid;
    candidates = {SpanCandidates(level), SpanCandidates(0)};
    for (std::size_t i = 0; i < first.size(); ++i) {
      for (SpanCandidates& c : candidates) c.add(i, first[i], first_times[i]);
    }
  }
};

// What the first pass over the record leaves: its length, and the samples of
// the pulse given in seconds.
struct FirstPass {
  std::uint64_t samples = 0;
  bool started = false;  // some sample is at or after the pulse given's start
  PulseSpan given;
  double given_start = 0, given_end = 0;  // the times of its first and last samples
  double end = 0;  // the last sample's time
  std::vector<ChannelStart> starts;
};

// Reads the whole record in blocks, each channel's statistics and peak taken
// on the way, and nothing held. False with error set.
bool first_pass(RecordBlocks& rec, Spool& spool, const Options& opt, const std::string& path,
                std::vector<ChannelSummary>& cs, FirstPass& fp, std::string& error) {
  const std::size_t nch = rec.channels();
  std::vector<std::vector<double>> block;
  std::vector<double> times;
  fp.starts.resize(nch);
  for (;;) {
    const std::size_t n = rec.read(block, times, kBlock);
    if (n == 0) break;
    spool.keep(block, times, n);
    for (std::size_t c = 0; c < nch; ++c) {
      const std::vector<double>& x = block[c];
      for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(x[i])) {
          error = escaped(path) + ": sample " + std::to_string(fp.samples + i + 1) + " of " +
                  rec.names()[c] + " is not a finite number";
          return false;
        }
      }
      // Taken a block at a time: no division per sample.
      cs[c].stats.add(x.data(), n, 1);
      for (std::size_t i = 0; i < n; ++i) {
        fp.starts[c].add(fp.samples + i, x[i], times[i]);
        if (std::abs(x[i]) > std::abs(cs[c].peak) || fp.samples + i == 0) {
          cs[c].peak = x[i];
          cs[c].peak_time = times[i];
        }
      }
    }
    if (opt.pulse_given()) {
      for (std::size_t i = 0; i < n; ++i) {
        if (!fp.started && times[i] >= opt.pulse_from) {
          fp.started = true;
          fp.given.first = fp.samples + i;
          fp.given_start = times[i];
        }
        if (fp.started && times[i] <= opt.pulse_to) {
          fp.given.last = fp.samples + i;
          fp.given_end = times[i];
        }
      }
    }
    fp.end = times[n - 1];
    fp.samples += n;
  }
  if (!rec.error().empty()) {
    error = rec.error();
    return false;
  }
  for (ChannelStart& st : fp.starts) st.finish();
  return true;
}

// Whether the pulse given holds a sample. False with error set when none does.
bool given_span(const Options& opt, const std::string& path, const FirstPass& fp,
                std::string& error) {
  if (!fp.started) {
    error = escaped(path) + ": the pulse given starts at " + g(opt.pulse_from) +
            " s, after the record's end at " + g(fp.end) + " s";
    return false;
  }
  if (fp.given.last < fp.given.first) {
    error = escaped(path) + ": no sample lies within the pulse given, " + g(opt.pulse_from) +
            " to " + g(opt.pulse_to) + " s";
    return false;
  }
  return true;
}

// One channel of the record, read again from its start in blocks (spool.h)
// for each look the pulse takes at it: the record is never held. A failure to
// read it again (the file changed or went away since the first pass) is kept
// in error.
class FileChannel : public Samples {
 public:
  FileChannel(Spool& spool, const std::string& path, const record::Options& opt,
              std::size_t channel, std::uint64_t samples, const record::ChannelStats& stats,
              const ChannelStart& start)
      : spool_(spool), path_(path), opt_(opt), channel_(channel), samples_(samples),
        min_(stats.min()), max_(stats.max()), start_(start) {}

  double starting_level() const override { return start_.level; }

  bool known_span(double offset, double share, PulseSpan& s) const override {
    for (const SpanCandidates& c : start_.candidates) {
      if (c.offset() == offset) return c.span(share * peak_about(offset), s);
    }
    return false;
  }

  // The times of the first and last samples of s, when the first pass kept them.
  bool times_of(const PulseSpan& s, double& start, double& end) const {
    for (const SpanCandidates& c : start_.candidates) {
      if (c.time_of(s.first, start) && c.time_of(s.last, end)) return true;
    }
    return false;
  }

  std::uint64_t size() const override { return samples_; }

  // From the least and the largest sample of the first pass, with no look at
  // the file: x - offset rounds monotonically in x, so the largest |x - offset|
  // is at one of the two.
  double peak_about(double offset) const override {
    return std::max(std::abs(max_ - offset), std::abs(min_ - offset));
  }

  void each(std::uint64_t from, std::uint64_t to,
            const std::function<void(std::uint64_t, double)>& f) const override {
    to = std::min(to, samples_);
    if (from >= to || !error.empty()) return;
    Pass rec(spool_, path_, opt_);
    if (!rec.ok()) {
      error = rec.error();
      return;
    }
    std::vector<std::vector<double>> block;
    std::vector<double> times;
    std::uint64_t at = 0;
    while (at < to) {
      const std::size_t n = rec.read(block, times, kBlock);
      if (n == 0) {
        error = rec.error().empty() ? escaped(path_) + ": the file changed while it was read"
                                    : rec.error();
        return;
      }
      const std::uint64_t end = at + n;
      if (end > from) {
        const std::vector<double>& x = block[channel_];
        const std::uint64_t lo = std::max(at, from), hi = std::min(end, to);
        for (std::uint64_t i = lo; i < hi; ++i) f(i, x[i - at]);
      }
      at = end;
    }
  }

  mutable std::string error;

 private:
  Spool& spool_;
  const std::string& path_;
  const record::Options& opt_;
  std::size_t channel_;
  std::uint64_t samples_;
  double min_, max_;
  const ChannelStart& start_;
};

// The times of the samples at the indices asked for, in seconds from the
// first, in one more pass. False with error set.
bool times_at(Spool& spool, const std::string& path, const record::Options& opt,
              const std::vector<std::uint64_t>& at, std::vector<double>& t, std::string& error) {
  t.assign(at.size(), 0);
  const std::uint64_t last = *std::max_element(at.begin(), at.end());
  Pass rec(spool, path, opt);
  if (!rec.ok()) {
    error = rec.error();
    return false;
  }
  std::vector<std::vector<double>> block;
  std::vector<double> times;
  for (std::uint64_t from = 0; from <= last;) {
    const std::size_t n = rec.read(block, times, kBlock);
    if (n == 0) {
      error = rec.error().empty() ? escaped(path) + ": the file changed while it was read"
                                  : rec.error();
      return false;
    }
    for (std::size_t k = 0; k < at.size(); ++k) {
      if (at[k] >= from && at[k] < from + n) t[k] = times[at[k] - from];
    }
    from += n;
  }
  return true;
}

// The second pass: the record read again in blocks through the filters, each
// channel's offset taken off on the way. Without the spool the file is
// opened again by name, which a pipe would not allow; inputs are regular
// files only (the disk layer refuses anything else), so a record can always
// be read twice. False with error set.
bool filter_record(Spool& spool, const std::string& path, const record::Options& opt,
                   std::uint64_t samples, std::vector<ChannelSummary>& cs,
                   const std::vector<MeanRanges>& means, Spectrum& spectrum, std::string& error) {
  Pass rec(spool, path, opt);
  if (!rec.ok()) {
    error = rec.error();
    return false;
  }
  const std::size_t nch = cs.size();
  std::vector<std::vector<double>> block, less(nch);
  std::vector<double> times;
  std::vector<const double*> ptrs(nch);
  std::vector<CompensatedSum> before(nch), after(nch);
  std::uint64_t read = 0;
  for (;;) {
    const std::size_t n = rec.read(block, times, kBlock);
    if (n == 0) break;
    if (block.size() != nch) break;
    for (std::size_t c = 0; c < nch; ++c) {
      const std::vector<double>& x = block[c];
      if (means[c].left) {
        const std::uint64_t b = means[c].before_end, a = means[c].after_from;
        for (std::size_t i = 0; i < n && read + i < b; ++i) before[c].add(x[i]);
        for (std::size_t i = a > read ? static_cast<std::size_t>(std::min<std::uint64_t>(a - read, n)) : 0;
             i < n; ++i) {
          after[c].add(x[i]);
        }
      }
      const double offset = cs[c].pulse.offset;
      if (offset == 0) {
        ptrs[c] = x.data();
        continue;
      }
      less[c].resize(n);
      for (std::size_t i = 0; i < n; ++i) less[c][i] = x[i] - offset;
      ptrs[c] = less[c].data();
    }
    spectrum.feed(ptrs, n);
    read += n;
  }
  if (!rec.error().empty()) {
    error = rec.error();
    return false;
  }
  if (read != samples) {
    error = escaped(path) + ": the file changed while it was read";
    return false;
  }
  for (std::size_t c = 0; c < nch; ++c) {
    const MeanRanges& m = means[c];
    if (!m.left) continue;
    if (m.before_end > 0) cs[c].pulse.mean_before = before[c].mean(m.before_end);
    if (m.after_from < samples) cs[c].pulse.mean_after = after[c].mean(samples - m.after_from);
  }
  return true;
}

std::string channel_prefix(const std::string& path, bool several, const ChannelSummary& s) {
  return escaped(path) + ": " + (several ? escaped(s.name) + ": " : "");
}

// A figure of the summary file: empty when not finite.
std::string field(double v) { return std::isfinite(v) ? shortest(v) : ""; }

}  // namespace

const char* kind_name(Kind k) {
  for (const auto& kn : kKindNames) {
    if (kn.kind == k) return kn.name;
  }
  return "";
}

bool kind_named(const std::string& name, Kind& k) {
  for (const auto& kn : kKindNames) {
    if (name == kn.name) {
      k = kn.kind;
      return true;
    }
  }
  return false;
}

std::vector<std::string> result_paths(const Options& opt, const std::string& path) {
  return {results::result_path(path, opt.out_dir, result_format::kSrsEnding),
          results::result_path(path, opt.out_dir, result_format::kSrsParamsEnding)};
}

bool natural_frequencies(const Options& opt, const std::string& path, double rate,
                         std::vector<double>& freqs, std::string& error) {
  freqs = opt.freqs;
  if (freqs.empty()) {
    const double fmax = opt.fmax > 0 ? opt.fmax : std::min(10000.0, rate / 10);
    if (fmax < opt.fmin) {
      error = escaped(path) + ": the default highest natural frequency, a tenth of the sample rate (" +
              g(fmax) + " Hz), is below --fmin " + g(opt.fmin) + " Hz: give --fmax";
      return false;
    }
    if (octave_grid_size(opt.fmin, fmax, opt.octave) > kMaxGridSize) {
      error = escaped(path) + ": the grid from " + g(opt.fmin) + " to " + g(fmax) + " Hz has more than the " +
              g(kMaxGridSize) + " natural frequencies a spectrum may have";
      return false;
    }
    freqs = octave_grid(opt.fmin, fmax, opt.octave);
  }
  if (freqs.back() >= rate / 2) {
    error = escaped(path) + ": the natural frequency " + g(freqs.back()) +
            " Hz is not below half the sample rate (" + g(rate / 2) +
            " Hz): the filter cannot represent it";
    return false;
  }
  if (!sdof_represents(freqs.front(), opt.zeta, rate)) {
    error = escaped(path) + ": the natural frequency " + g(freqs.front()) +
            " Hz is too low for the filter at the sample rate " + g(rate) + " Hz";
    return false;
  }
  return true;
}

Columns spectrum_columns(const Options& opt, const Spectrum& spectrum,
                         const std::vector<double>& freqs, std::vector<ChannelSummary>& cs) {
  Columns out;
  const bool plain = opt.kinds.size() == 1 && opt.kinds[0] == Kind::kMaximax;
  out.roles.resize(cs.size());
  // The result's column of the next head: the frequency is column 1.
  const auto number = [&out] { return static_cast<unsigned>(out.heads.size() + 2); };
  for (std::size_t c = 0; c < cs.size(); ++c) {
    const std::vector<Extremes> e = spectrum.acceleration(static_cast<unsigned>(c));
    for (const Kind kind : opt.kinds) {
      std::vector<double> v(freqs.size());
      for (std::size_t k = 0; k < freqs.size(); ++k) v[k] = value(e[k], kind);
      out.roles[c].push_back({number(), role_of(kind)});
      out.heads.push_back(plain ? cs[c].name : cs[c].name + "_" + kind_name(kind));
      out.values.push_back(std::move(v));
    }
    if (opt.pv) {
      out.roles[c].push_back({number(), result_format::Role::kPseudoVelocity});
      out.heads.push_back(cs[c].name + "_pv");
      out.values.push_back(spectrum.pseudo_velocity(static_cast<unsigned>(c)));
    }
    for (std::size_t k = 0; k < freqs.size(); ++k) {
      const double m = e[k].maximax();
      if (k == 0 || m > cs[c].srs_max) cs[c].srs_max = m, cs[c].srs_max_hz = freqs[k];
    }
  }
  return out;
}

std::string low_rate_note(const std::string& path, double rate, const std::vector<double>& freqs) {
  std::size_t low = freqs.size();
  while (low > 0 && rate < 10 * freqs[low - 1]) --low;
  if (low == freqs.size()) return "";
  // A sampled sinusoid's largest sample may fall short of its peak by up to
  // 1 - cos(pi f / rate).
  const double worst = 1 - std::cos(std::numbers::pi * freqs.back() / rate);
  return escaped(path) + ": the sample rate " + g(rate) +
         " Hz is less than 10 times the natural frequencies from " + g(freqs[low]) + " to " +
         g(freqs.back()) + " Hz: their peaks may be underestimated, by up to " +
         g(100 * worst, 2) + "%.\n";
}

std::string channel_notes(const Options& opt, const std::string& path, bool several,
                          const ChannelSummary& s) {
  (void)opt;
  std::string out;
  const std::string u = s.unit.empty() ? "" : " " + s.unit;
  const PulseFinding& p = s.pulse;
  if (p.quiet_before && p.has_after && std::abs(p.shift()) > kZeroShiftShare * p.peak) {
    out += channel_prefix(path, several, s) + "the mean after the pulse, " + g(p.mean_after) + u +
           ", differs from the mean before it, " + g(p.mean_before) + u + ", by " + g(p.shift()) +
           u + " (" + g(100 * std::abs(p.shift()) / p.peak, 3) +
           "% of the peak): a zero shift, the mark of an overloaded accelerometer; the spectrum "
           "at low frequencies is doubtful.\n";
  }
  if (s.stats.clipped()) {
    out += channel_prefix(path, several, s) + std::to_string(s.stats.longest_run_at_extreme()) +
           " samples in a row at " + g(s.stats.clip_value()) + u +
           ": clipped? The spectrum of a clipped record is doubtful.\n";
  }
  return out;
}

std::string spectrum_text(const std::vector<double>& freqs, const Columns& columns) {
  std::string text = "frequency_hz";
  for (const std::string& h : columns.heads) text += "," + csv_field(h);
  text += "\n";
  for (std::size_t k = 0; k < freqs.size(); ++k) {
    text += shortest(freqs[k]);
    for (const auto& col : columns.values) text += "," + shortest(col[k]);
    text += "\n";
  }
  return text;
}

std::string parameters_text(const Options& opt, const std::string& path,
                            const std::vector<double>& freqs,
                            const std::vector<ChannelSummary>& cs, const Columns& columns) {
  // Undamped, Q is infinite: an empty field, "undamped" in the summary.
  const std::string q_text = opt.zeta > 0 ? shortest(1 / (2 * opt.zeta)) : "";
  std::string params =
      "channel,unit,input,rate_hz,samples,q,fmin_hz,fmax_hz,octave,peak,peak_time_s,offset,"
      "pulse_start_s,pulse_end_s," +
      std::string(result_format::kColumnsField) + "\n";
  for (std::size_t c = 0; c < cs.size(); ++c) {
    const ChannelSummary& s = cs[c];
    params += csv_field(s.name) + "," + csv_field(s.unit) + "," + csv_field(path) + "," +
              shortest(s.rate) + "," + std::to_string(s.samples) + "," + q_text + "," +
              shortest(freqs.front()) + "," + shortest(freqs.back()) + "," +
              (opt.freqs.empty() ? std::to_string(opt.octave) : "") + "," + shortest(s.peak) +
              "," + shortest(s.peak_time) + "," + shortest(s.pulse.offset) + "," +
              shortest(s.pulse_start) + "," + shortest(s.pulse_end) + "," +
              result_format::roles_field(columns.roles[c]) + "\n";
  }
  return params;
}

std::string summary_lines(const Options& opt, const std::string& path,
                          const std::vector<ChannelSummary>& cs) {
  std::string out;
  for (const ChannelSummary& s : cs) {
    const std::string u = s.unit.empty() ? "" : " " + s.unit;
    std::string offset;
    switch (opt.offset) {
      case Offset::kNone: offset = "no offset removed"; break;
      case Offset::kPre:
        offset = s.pulse.baseline
                     ? "offset " + g(s.pulse.offset) + u + " removed (the mean before the pulse)"
                     : "no offset removed (too few samples before the pulse)";
        break;
      case Offset::kMean: offset = "offset " + g(s.pulse.offset) + u + " removed (the mean)"; break;
    }
    out += channel_prefix(path, cs.size() > 1, s) + std::to_string(s.samples) + " samples at " +
           g(s.rate) + " Hz; SRS maximum " + g(s.srs_max) + u + " at " + g(s.srs_max_hz) +
           " Hz (" + (opt.zeta > 0 ? "Q " + g(1 / (2 * opt.zeta)) : std::string("undamped")) +
           "); pulse " + g(s.pulse_start) + " to " + g(s.pulse_end) + " s" +
           (opt.pulse_given() ? " as given" : "") + ", peak at " + g(s.peak_time) + " s, " + offset +
           "; " + record::stats_text(s.stats, s.unit) + "\n";
  }
  return out;
}

std::string summary_file_heading() {
  return "file,channel,unit,samples,rate_hz,peak,peak_time_s,srs_max,srs_max_hz,offset,"
         "pulse_start_s,pulse_end_s,zero_shift,min,max,mean,rms,crest_factor,skewness,kurtosis,"
         "clip_run,status,message\n";
}

std::string summary_file_rows(const std::string& path, const Outcome& o) {
  std::string text;
  for (const ChannelSummary& s : o.channels) {
    const record::ChannelStats& st = s.stats;
    text += csv_field(path) + "," + csv_field(s.name) + "," + csv_field(s.unit) + "," +
            std::to_string(s.samples) + "," + shortest(s.rate) + "," + shortest(s.peak) + "," +
            shortest(s.peak_time) + "," + shortest(s.srs_max) + "," + shortest(s.srs_max_hz) +
            "," + shortest(s.pulse.offset) + "," + shortest(s.pulse_start) + "," +
            shortest(s.pulse_end) + "," + shortest(s.pulse.shift()) + "," + field(st.min()) +
            "," + field(st.max()) + "," + field(st.mean()) + "," + field(st.rms()) + "," +
            field(st.crest_factor()) + "," + field(st.skewness()) + "," + field(st.kurtosis()) +
            "," + (st.clipped() ? std::to_string(st.longest_run_at_extreme()) : "") + ",ok,\n";
  }
  if (!o.ok) {
    // Every field empty but the file's, the status and the message.
    const std::string head = summary_file_heading();
    const auto commas = std::count(head.begin(), head.end(), ',');
    text += csv_field(path) + std::string(static_cast<std::size_t>(commas - 2), ',') + ",failed," +
            csv_field(o.message) + "\n";
  }
  return text;
}

Outcome analyse(const Options& opt, const std::string& path) {
  Outcome out;
  auto fail = [&](const std::string& msg) {
    out.diagnostics += msg + "\n";
    out.message = msg;
    return out;
  };
  RecordBlocks rec;
  if (!rec.open(path, opt.rec)) return fail(rec.error());
  const double rate = rec.rate();
  const std::size_t nch = rec.channels();
  std::vector<double> freqs;
  std::string error;
  if (!natural_frequencies(opt, path, rate, freqs, error)) return fail(error);

  SpectrumSetup setup;
  setup.freqs = freqs;
  setup.zeta = opt.zeta;
  setup.rate = rate;
  setup.pseudo_velocity = opt.pv;
  setup.channels = static_cast<unsigned>(nch);
  setup.threads = opt.threads;

  std::vector<ChannelSummary> cs(nch);
  for (std::size_t c = 0; c < nch; ++c) {
    cs[c].name = nch == 1 ? "srs" : rec.names()[c];
    cs[c].unit = rec.units()[c];
    cs[c].rate = rate;
  }
  FirstPass fp;
  Spool spool;
  spool.begin(nch);
  if (!first_pass(rec, spool, opt, path, cs, fp, error)) return fail(error);
  if (fp.samples < 2) {
    return fail(escaped(path) + ": " + escaped(rec.too_short()));
  }
  if (opt.pulse_given() && !given_span(opt, path, fp, error)) return fail(error);
  // The channels whose pulse times the first pass did not keep.
  std::vector<std::size_t> untimed;
  std::vector<std::uint64_t> ends;
  // The means about the pulses that the filters' read takes.
  std::vector<MeanRanges> means(nch);
  for (std::size_t c = 0; c < nch; ++c) {
    const FileChannel x(spool, path, opt.rec, c, fp.samples, cs[c].stats, fp.starts[c]);
    cs[c].pulse = find_pulse(x, opt.offset, opt.pulse_share, opt.pulse_given() ? &fp.given : nullptr,
                             &means[c]);
    if (!x.error.empty()) return fail(x.error);
    if (opt.pulse_given()) {
      cs[c].pulse_start = fp.given_start;
      cs[c].pulse_end = fp.given_end;
    } else if (!x.times_of(cs[c].pulse.span, cs[c].pulse_start, cs[c].pulse_end)) {
      untimed.push_back(c);
      ends.push_back(cs[c].pulse.span.first);
      ends.push_back(cs[c].pulse.span.last);
    }
    setup.pulses.push_back(cs[c].pulse.span);
    cs[c].samples = fp.samples;
  }
  std::vector<double> t;
  if (!ends.empty() && !times_at(spool, path, opt.rec, ends, t, error)) return fail(error);
  for (std::size_t k = 0; k < untimed.size(); ++k) {
    cs[untimed[k]].pulse_start = t[2 * k];
    cs[untimed[k]].pulse_end = t[2 * k + 1];
  }
  Spectrum spectrum(setup);
  if (!filter_record(spool, path, opt.rec, fp.samples, cs, means, spectrum, error)) return fail(error);
  spectrum.finish();
  out.diagnostics += rec.notes();
  for (const ChannelSummary& s : cs) out.diagnostics += channel_notes(opt, path, nch > 1, s);

  const Columns cols = spectrum_columns(opt, spectrum, freqs, cs);
  for (std::size_t j = 0; j < cols.values.size(); ++j) {
    for (std::size_t k = 0; k < freqs.size(); ++k) {
      if (!std::isfinite(cols.values[j][k])) {
        return fail(escaped(path) + ": the spectrum " + cols.heads[j] + " at " + g(freqs[k]) +
                    " Hz is not a finite number (the amplitudes are too large)");
      }
    }
  }
  // Only now is the note on low rates certain to belong to a result.
  out.diagnostics += low_rate_note(path, rate, freqs);

  // The spectrum and its parameters replace an earlier pair together.
  ResultSet set(result_paths(opt, path));
  if (!set.open()) return fail(set.error());
  set.file(0).write(spectrum_text(freqs, cols));
  set.file(1).write(parameters_text(opt, path, freqs, cs, cols));
  if (!set.commit()) return fail(set.error());
  out.summary = summary_lines(opt, path, cs);
  out.channels = cs;
  out.ok = true;
  return out;
}

}  // namespace srs
