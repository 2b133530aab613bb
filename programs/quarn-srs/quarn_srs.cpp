// quarn-srs: the shock response spectrum of every channel of each record.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "csv_text.h"
#include "grid.h"
#include "name_list.h"
#include "record.h"
#include "record_blocks.h"
#include "result_file.h"
#include "result_format.h"
#include "result_paths.h"
#include "spectrum.h"

namespace {

constexpr const char* kProgram = "quarn-srs";

constexpr const char* kHelp =
    "Usage: quarn-srs [OPTION]... FILE...\n"
    "Shock response spectrum of every channel of each time history FILE: the peak\n"
    "absolute acceleration of a single-degree-of-freedom system at each natural\n"
    "frequency, written to NAME.srs.csv, its parameters to NAME.srs.params.csv.\n"
    "\n"
    "  -o, --out DIR        write results into DIR (default: beside each input)\n"
    "      --q Q            quality factor (default 10)\n"
    "      --damping Z      damping ratio, 0 <= Z < 1, in place of --q (Z = 1/(2Q))\n"
    "      --fmin HZ        lowest natural frequency (default 10)\n"
    "      --fmax HZ        highest natural frequency (default 10000, or a tenth\n"
    "                       of the sample rate when that is lower)\n"
    "      --octave N       N natural frequencies an octave, from fmin (default 12)\n"
    "      --freqs F,...    these natural frequencies instead\n"
    "      --kind K,...     maximax (default), pos, neg, primary, residual\n"
    "      --pv             also the pseudo-velocity spectrum (2 pi f times the peak\n"
    "                       relative displacement)\n"
    "  -c, --columns LIST   columns: time first, then channels, by number, range\n"
    "                       (2-4) or header name (default: 1 time, the rest channels)\n"
    "  -r, --rate HZ        sample rate: the columns of -c are then all channels\n"
    "                       (without -c, column 1 is a time column, not used)\n"
    "      --scale [COL:]K  multiply a channel (or all) by K (repeatable)\n"
    "      --files-from F   read input names from F, one a line (- for stdin)\n"
    "  -0, --null           with --files-from: names end with NUL, not a line end\n"
    "      --summary F      also write the summary lines as CSV to F\n"
    "  -j, --jobs N         threads for the frequencies (default: processor cores)\n"
    "  -q, --quiet          no summary lines\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Spectra: maximax is the largest |response| during and after the record; pos\n"
    "and neg the largest positive and negative response (both as magnitudes);\n"
    "primary during the record, residual after it. The residual is the response\n"
    "to zeros after the record for one damped period of each frequency.\n"
    "\n"
    "Exit status: 0 when every file was analysed, 1 when any file failed,\n"
    "2 for a usage error.\n";

enum class Kind { kMaximax, kPos, kNeg, kPrimary, kResidual };
const std::map<std::string, Kind> kKinds = {{"maximax", Kind::kMaximax},
                                            {"pos", Kind::kPos},
                                            {"neg", Kind::kNeg},
                                            {"primary", Kind::kPrimary},
                                            {"residual", Kind::kResidual}};

struct Command {
  record::Options rec;
  std::string out_dir;
  double zeta = 0.05;
  double q = 10;
  double fmin = 10;
  double fmax = 0;  // 0: the default
  unsigned octave = 12;
  std::vector<double> freqs;
  std::vector<std::string> kinds;
  bool pv = false;
  std::vector<std::string> files;
  std::string summary;
  unsigned jobs = 0;
  bool quiet = false;
};

struct UsageError {
  std::string text;
};

std::string g(double v, int digits = 6) {
  char b[40];
  std::snprintf(b, sizeof b, "%.*g", digits, v);
  return b;
}

bool parse(int argc, char** argv, Command& cmd) {
  CLI::App app{"", kProgram};
  app.set_help_flag();
  bool help = false, version = false, nul = false;
  std::vector<std::string> columns, scales;
  std::string files_from;
  const CLI::Validator positive(
      [](std::string& v) {
        double d = 0;
        const auto r = std::from_chars(v.data(), v.data() + v.size(), d);
        if (r.ec != std::errc() || r.ptr != v.data() + v.size() || !std::isfinite(d)) {
          return v + ": not a number";
        }
        return d > 0 ? std::string() : v + ": must be more than 0";
      },
      "POSITIVE");
  app.add_flag("-h,--help", help);
  app.add_flag("--version", version);
  app.add_option("-o,--out", cmd.out_dir);
  auto* q = app.add_option("--q", cmd.q)->check(positive);
  const CLI::Validator damping(
      [](std::string& v) {
        double d = 0;
        const auto r = std::from_chars(v.data(), v.data() + v.size(), d);
        if (r.ec != std::errc() || r.ptr != v.data() + v.size()) return v + ": not a number";
        return d >= 0 && d < 1 ? std::string() : v + ": must be at least 0 and less than 1";
      },
      "RATIO");
  auto* z = app.add_option("--damping", cmd.zeta)->check(damping);
  q->excludes(z);
  app.add_option("--fmin", cmd.fmin)->check(positive);
  app.add_option("--fmax", cmd.fmax)->check(positive);
  auto* oct = app.add_option("--octave", cmd.octave)->check(CLI::Range(1u, 1000u));
  auto* fr = app.add_option("--freqs", cmd.freqs)
                 ->check(positive)
                 ->delimiter(',')
                 ->allow_extra_args(false);
  fr->excludes(oct);
  app.add_option("--kind", cmd.kinds)
      ->check(CLI::IsMember({"maximax", "pos", "neg", "primary", "residual"}))
      ->delimiter(',')
      ->allow_extra_args(false);
  app.add_flag("--pv", cmd.pv);
  app.add_option("-c,--columns", columns)->allow_extra_args(false);
  app.add_option("-r,--rate", cmd.rec.rate)->check(positive);
  app.add_option("--scale", scales)->allow_extra_args(false);
  app.add_option("--files-from", files_from);
  app.add_flag("-0,--null", nul);
  app.add_option("--summary", cmd.summary);
  app.add_option("-j,--jobs", cmd.jobs)->check(CLI::Range(1u, 256u));
  app.add_flag("-q,--quiet", cmd.quiet);
  app.add_option("files", cmd.files);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    for (const std::string& word : app.remaining()) {
      if (word.size() > 1 && word[0] == '-') throw UsageError{"unrecognized option '" + word + "'"};
    }
    throw UsageError{e.what()};
  }
  if (help) {
    std::fputs(kHelp, stdout);
    return false;
  }
  if (version) {
    std::puts("quarn-srs " QUARN_VERSION);
    return false;
  }
  if (q->count() > 0) cmd.zeta = 1 / (2 * cmd.q);
  if (!(cmd.zeta < 1)) throw UsageError{"--q " + g(cmd.q) + ": must be more than 0.5"};
  if (cmd.fmax > 0 && cmd.fmax < cmd.fmin) {
    throw UsageError{"--fmax " + g(cmd.fmax) + ": below --fmin " + g(cmd.fmin)};
  }
  std::sort(cmd.freqs.begin(), cmd.freqs.end());
  cmd.freqs.erase(std::unique(cmd.freqs.begin(), cmd.freqs.end()), cmd.freqs.end());
  for (const std::string& c : columns) {
    std::vector<std::string> items;
    std::string reason;
    if (!record::split_columns(c, items, reason)) throw UsageError{"-c " + c + ": " + reason};
    cmd.rec.columns.insert(cmd.rec.columns.end(), items.begin(), items.end());
  }
  for (const std::string& s : scales) {
    record::Scale sc;
    std::string reason;
    if (!record::parse_scale(s, sc, reason)) throw UsageError{"--scale " + s + ": " + reason};
    cmd.rec.scales.push_back(sc);
  }
  if (nul && files_from.empty()) throw UsageError{"-0 goes with --files-from"};
  std::string reason;
  if (!files_from.empty() && !read_name_list(files_from, nul, cmd.files, reason)) {
    throw UsageError{"--files-from " + files_from + ": " + reason};
  }
  if (cmd.files.empty()) throw UsageError{"no input file"};
  if (!cmd.summary.empty()) {
    const std::size_t i = results::input_at(cmd.files, cmd.summary);
    if (i < cmd.files.size()) {
      throw UsageError{"--summary " + cmd.summary + ": is the input " + cmd.files[i]};
    }
  }
  if (cmd.kinds.empty()) cmd.kinds.push_back("maximax");
  return true;
}

// The spectrum of path, and its parameters beside it.
std::vector<std::string> result_paths(const Command& cmd, const std::string& path) {
  return {results::result_path(path, cmd.out_dir, result_format::kSrsEnding),
          results::result_path(path, cmd.out_dir, result_format::kSrsParamsEnding)};
}

struct ChannelSummary {
  std::string name, unit;
  std::uint64_t samples = 0;
  double rate = 0, peak = 0, peak_time = 0, srs_max = 0, srs_max_hz = 0;
};

struct Outcome {
  bool ok = false;
  std::string summary;      // whole lines
  std::string diagnostics;  // whole lines
  std::vector<ChannelSummary> channels;
  std::string message;  // the failure, for the summary file
};

// The whole analysis of one file.
Outcome analyse(const Command& cmd, const std::string& path) {
  Outcome out;
  auto fail = [&](const std::string& msg) {
    out.diagnostics += msg + "\n";
    out.message = msg;
    return out;
  };
  srs::RecordBlocks rec;
  if (!rec.open(path, cmd.rec)) return fail(rec.error());
  const double rate = rec.rate();
  const std::size_t nch = rec.channels();

  std::vector<double> freqs = cmd.freqs;
  if (freqs.empty()) {
    const double fmax = cmd.fmax > 0 ? cmd.fmax : std::min(10000.0, rate / 10);
    if (fmax < cmd.fmin) {
      return fail(path + ": the default highest natural frequency, a tenth of the sample rate (" +
                  g(fmax) + " Hz), is below --fmin " + g(cmd.fmin) + " Hz: give --fmax");
    }
    freqs = srs::octave_grid(cmd.fmin, fmax, cmd.octave);
  }
  if (freqs.back() >= rate / 2) {
    return fail(path + ": the natural frequency " + g(freqs.back()) +
                " Hz is not below half the sample rate (" + g(rate / 2) +
                " Hz): the filter cannot represent it");
  }

  srs::SpectrumSetup setup;
  setup.freqs = freqs;
  setup.zeta = cmd.zeta;
  setup.rate = rate;
  setup.pseudo_velocity = cmd.pv;
  setup.channels = static_cast<unsigned>(nch);
  setup.threads = cmd.jobs != 0 ? cmd.jobs : std::max(1u, std::thread::hardware_concurrency());
  srs::Spectrum spectrum(setup);

  std::vector<ChannelSummary> cs(nch);
  for (std::size_t c = 0; c < nch; ++c) {
    cs[c].name = nch == 1 ? "srs" : rec.names()[c];
    cs[c].unit = rec.units()[c];
    cs[c].rate = rate;
  }
  // The filters run over one block while the next is read.
  constexpr std::size_t kBlock = 65536;
  std::vector<std::vector<double>> blocks[2];
  std::vector<double> times[2];
  std::size_t n = rec.read(blocks[0], times[0], kBlock);
  std::uint64_t samples = 0;
  int cur = 0;
  while (n > 0) {
    for (std::size_t c = 0; c < nch; ++c) {
      const std::vector<double>& x = blocks[cur][c];
      for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(x[i])) {
          return fail(path + ": sample " + std::to_string(samples + i + 1) + " of " +
                      rec.names()[c] + " is not a finite number");
        }
        if (std::abs(x[i]) > std::abs(cs[c].peak) || samples + i == 0) {
          cs[c].peak = x[i];
          cs[c].peak_time = times[cur][i];
        }
      }
    }
    std::vector<const double*> ptrs(nch);
    for (std::size_t c = 0; c < nch; ++c) ptrs[c] = blocks[cur][c].data();
    std::thread filters([&, n, ptrs] { spectrum.feed(ptrs, n); });
    samples += n;
    const std::size_t next = rec.read(blocks[1 - cur], times[1 - cur], kBlock);
    filters.join();
    n = next;
    cur = 1 - cur;
  }
  if (!rec.error().empty()) return fail(rec.error());
  if (samples < 2) {
    return fail(path + ": " + std::to_string(samples) + " samples: a record needs at least two");
  }
  spectrum.finish();
  out.diagnostics += rec.notes();

  // The columns of the result.
  std::vector<Kind> kinds;
  for (const std::string& k : cmd.kinds) kinds.push_back(kKinds.at(k));
  const bool plain = kinds.size() == 1 && kinds[0] == Kind::kMaximax;
  std::vector<std::vector<double>> cols;
  std::vector<std::string> heads;
  for (std::size_t c = 0; c < nch; ++c) {
    const std::vector<srs::Extremes> e = spectrum.acceleration(static_cast<unsigned>(c));
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      std::vector<double> v(freqs.size());
      for (std::size_t k = 0; k < freqs.size(); ++k) {
        switch (kinds[i]) {
          case Kind::kMaximax: v[k] = e[k].maximax(); break;
          case Kind::kPos: v[k] = e[k].pos(); break;
          case Kind::kNeg: v[k] = e[k].neg(); break;
          case Kind::kPrimary: v[k] = e[k].primary(); break;
          case Kind::kResidual: v[k] = e[k].residual(); break;
        }
      }
      heads.push_back(plain ? cs[c].name : cs[c].name + "_" + cmd.kinds[i]);
      cols.push_back(std::move(v));
    }
    if (cmd.pv) {
      heads.push_back(cs[c].name + "_pv");
      cols.push_back(spectrum.pseudo_velocity(static_cast<unsigned>(c)));
    }
    cs[c].samples = samples;
    for (std::size_t k = 0; k < freqs.size(); ++k) {
      const double m = e[k].maximax();
      if (k == 0 || m > cs[c].srs_max) cs[c].srs_max = m, cs[c].srs_max_hz = freqs[k];
    }
  }
  for (std::size_t j = 0; j < cols.size(); ++j) {
    for (std::size_t k = 0; k < freqs.size(); ++k) {
      if (!std::isfinite(cols[j][k])) {
        return fail(path + ": the spectrum " + heads[j] + " at " + g(freqs[k]) +
                    " Hz is not a finite number (the amplitudes are too large)");
      }
    }
  }

  // Only now is the note on low rates certain to belong to a result.
  std::size_t low = freqs.size();
  while (low > 0 && rate < 10 * freqs[low - 1]) --low;
  if (low < freqs.size()) {
    // A sampled sinusoid's largest sample may fall short of its peak by up to
    // 1 - cos(pi f / rate).
    const double worst = 1 - std::cos(std::numbers::pi * freqs.back() / rate);
    out.diagnostics += path + ": the sample rate " + g(rate) +
                       " Hz is less than 10 times the natural frequencies from " + g(freqs[low]) +
                       " to " + g(freqs.back()) + " Hz: their peaks may be underestimated, by up to " +
                       g(100 * worst, 2) + "%.\n";
  }

  std::string text = "frequency_hz";
  for (const std::string& h : heads) text += "," + csv_field(h);
  text += "\n";
  for (std::size_t k = 0; k < freqs.size(); ++k) {
    text += shortest(freqs[k]);
    for (const auto& col : cols) text += "," + shortest(col[k]);
    text += "\n";
  }
  // Undamped, Q is infinite: an empty field, "undamped" in the summary.
  const std::string q_text = cmd.zeta > 0 ? shortest(1 / (2 * cmd.zeta)) : "";
  std::string params = "channel,unit,input,rate_hz,samples,q,fmin_hz,fmax_hz,octave,peak,peak_time_s\n";
  for (const ChannelSummary& s : cs) {
    params += csv_field(s.name) + "," + csv_field(s.unit) + "," + csv_field(path) + "," +
              shortest(rate) + "," + std::to_string(samples) + "," + q_text +
              "," + shortest(freqs.front()) + "," + shortest(freqs.back()) + "," +
              (cmd.freqs.empty() ? std::to_string(cmd.octave) : "") + "," + shortest(s.peak) + "," +
              shortest(s.peak_time) + "\n";
  }
  // The spectrum and its parameters replace an earlier pair together.
  ResultSet set(result_paths(cmd, path));
  if (!set.open()) return fail(set.error());
  set.file(0).write(text);
  set.file(1).write(params);
  if (!set.commit()) return fail(set.error());
  for (const ChannelSummary& s : cs) {
    const std::string u = s.unit.empty() ? "" : " " + s.unit;
    out.summary += path + ": " + (nch == 1 ? "" : s.name + ": ") + std::to_string(samples) +
                   " samples at " + g(rate) + " Hz, peak " + g(s.peak) + u + " at " +
                   g(s.peak_time) + " s; SRS maximum " + g(s.srs_max) + u + " at " +
                   g(s.srs_max_hz) + " Hz (" +
                   (cmd.zeta > 0 ? "Q " + g(1 / (2 * cmd.zeta)) : std::string("undamped")) + ")\n";
  }
  out.channels = cs;
  out.ok = true;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  Command cmd;
  try {
    if (!parse(argc, argv, cmd)) return std::ferror(stdout) || std::fflush(stdout) != 0 ? 1 : 0;
  } catch (const UsageError& e) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram,
                 e.text.c_str(), kProgram);
    return 2;
  }
  ResultFile::init();
  if (!cmd.out_dir.empty()) {
    std::string reason;
    if (!make_folder(cmd.out_dir, reason)) {
      std::fprintf(stderr, "%s: %s: %s\n", kProgram, cmd.out_dir.c_str(), reason.c_str());
      return 1;
    }
  }
  // Every input checked against every result before anything is written: two
  // inputs with one result, or an input that a result would replace.
  std::vector<std::vector<std::string>> outputs;
  for (const std::string& f : cmd.files) outputs.push_back(result_paths(cmd, f));
  std::vector<std::string> run_results;
  if (!cmd.summary.empty()) run_results.push_back(cmd.summary);
  const std::vector<std::string> clash = results::collisions(cmd.files, outputs, run_results);
  bool all_ok = true;
  std::string summary = "file,channel,unit,samples,rate_hz,peak,peak_time_s,srs_max,srs_max_hz,"
                        "status,message\n";
  for (std::size_t i = 0; i < cmd.files.size(); ++i) {
    const std::string& f = cmd.files[i];
    Outcome o;
    if (!clash[i].empty()) {
      o.message = clash[i];
      o.diagnostics = clash[i] + "\n";
    } else {
      o = analyse(cmd, f);
    }
    if (!o.ok) all_ok = false;
    if (!cmd.quiet) std::fputs(o.summary.c_str(), stdout);
    std::fflush(stdout);
    std::fputs(o.diagnostics.c_str(), stderr);
    for (const ChannelSummary& s : o.channels) {
      summary += csv_field(f) + "," + csv_field(s.name) + "," + csv_field(s.unit) + "," +
                 std::to_string(s.samples) + "," + shortest(s.rate) + "," + shortest(s.peak) +
                 "," + shortest(s.peak_time) + "," + shortest(s.srs_max) + "," +
                 shortest(s.srs_max_hz) + ",ok,\n";
    }
    if (!o.ok) summary += csv_field(f) + ",,,,,,,,,failed," + csv_field(o.message) + "\n";
  }
  if (!cmd.summary.empty()) {
    ResultFile sf;
    if (!sf.open(cmd.summary) || (sf.write(summary), !sf.commit())) {
      std::fprintf(stderr, "%s: %s\n", kProgram, sf.error().c_str());
      all_ok = false;
    }
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "%s: cannot write the summary to standard output\n", kProgram);
    return 1;
  }
  return all_ok ? 0 : 1;
}
