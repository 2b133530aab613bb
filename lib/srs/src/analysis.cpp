#include "analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <numbers>
#include <system_error>
#include <thread>

#include "csv_text.h"
#include "excerpt.h"
#include "grid.h"
#include "record_blocks.h"
#include "result_file.h"
#include "result_format.h"
#include "result_paths.h"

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

// Reads the record block by block into the filters, each channel's peak
// taken on the way: the filters run over one block while the next is read,
// on a thread of their own when one can be started. False with error set.
bool filter_record(RecordBlocks& rec, Spectrum& spectrum, const std::string& path,
                   std::vector<ChannelSummary>& cs, std::uint64_t& samples, std::string& error) {
  const std::size_t nch = rec.channels();
  constexpr std::size_t kBlock = 65536;
  std::vector<std::vector<double>> blocks[2];
  std::vector<double> times[2];
  std::size_t n = rec.read(blocks[0], times[0], kBlock);
  samples = 0;
  int cur = 0;
  while (n > 0) {
    for (std::size_t c = 0; c < nch; ++c) {
      const std::vector<double>& x = blocks[cur][c];
      for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(x[i])) {
          error = escaped(path) + ": sample " + std::to_string(samples + i + 1) + " of " + rec.names()[c] +
                  " is not a finite number";
          return false;
        }
        if (std::abs(x[i]) > std::abs(cs[c].peak) || samples + i == 0) {
          cs[c].peak = x[i];
          cs[c].peak_time = times[cur][i];
        }
      }
    }
    std::vector<const double*> ptrs(nch);
    for (std::size_t c = 0; c < nch; ++c) ptrs[c] = blocks[cur][c].data();
    std::exception_ptr failed;
    auto filter = [&spectrum, &failed, n, ptrs] {
      try {
        spectrum.feed(ptrs, n);
      } catch (...) {
        failed = std::current_exception();
      }
    };
    {
      // Joined however this block ends, a failed read included.
      std::jthread filters;
      try {
        filters = std::jthread(filter);
      } catch (const std::system_error&) {
        filter();
      }
      samples += n;
      n = rec.read(blocks[1 - cur], times[1 - cur], kBlock);
    }
    if (failed) std::rethrow_exception(failed);
    cur = 1 - cur;
  }
  if (!rec.error().empty()) {
    error = rec.error();
    return false;
  }
  return true;
}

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
  std::string params = "channel,unit,input,rate_hz,samples,q,fmin_hz,fmax_hz,octave,peak,peak_time_s," +
                       std::string(result_format::kColumnsField) + "\n";
  for (std::size_t c = 0; c < cs.size(); ++c) {
    const ChannelSummary& s = cs[c];
    params += csv_field(s.name) + "," + csv_field(s.unit) + "," + csv_field(path) + "," +
              shortest(s.rate) + "," + std::to_string(s.samples) + "," + q_text + "," +
              shortest(freqs.front()) + "," + shortest(freqs.back()) + "," +
              (opt.freqs.empty() ? std::to_string(opt.octave) : "") + "," + shortest(s.peak) +
              "," + shortest(s.peak_time) + "," + result_format::roles_field(columns.roles[c]) + "\n";
  }
  return params;
}

std::string summary_lines(const Options& opt, const std::string& path,
                          const std::vector<ChannelSummary>& cs) {
  std::string out;
  for (const ChannelSummary& s : cs) {
    const std::string u = s.unit.empty() ? "" : " " + s.unit;
    out += escaped(path) + ": " + (cs.size() == 1 ? "" : s.name + ": ") + std::to_string(s.samples) +
           " samples at " + g(s.rate) + " Hz, peak " + g(s.peak) + u + " at " + g(s.peak_time) +
           " s; SRS maximum " + g(s.srs_max) + u + " at " + g(s.srs_max_hz) + " Hz (" +
           (opt.zeta > 0 ? "Q " + g(1 / (2 * opt.zeta)) : std::string("undamped")) + ")\n";
  }
  return out;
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
  Spectrum spectrum(setup);

  std::vector<ChannelSummary> cs(nch);
  for (std::size_t c = 0; c < nch; ++c) {
    cs[c].name = nch == 1 ? "srs" : rec.names()[c];
    cs[c].unit = rec.units()[c];
    cs[c].rate = rate;
  }
  std::uint64_t samples = 0;
  if (!filter_record(rec, spectrum, path, cs, samples, error)) return fail(error);
  if (samples < 2) {
    return fail(escaped(path) + ": " + std::to_string(samples) + " samples: a record needs at least two");
  }
  spectrum.finish();
  out.diagnostics += rec.notes();
  for (ChannelSummary& s : cs) s.samples = samples;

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
