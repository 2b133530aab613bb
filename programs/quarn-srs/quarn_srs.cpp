// quarn-srs: the shock response spectrum of every channel of each record.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "analysis.h"
#include "csv_text.h"
#include "grid.h"
#include "name_list.h"
#include "record.h"
#include "result_file.h"
#include "result_paths.h"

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
  if (cmd.freqs.empty()) {
    // The default highest frequency is at most 10 kHz.
    const double top = cmd.fmax > 0 ? cmd.fmax : 10000;
    const double n = srs::octave_grid_size(cmd.fmin, top, cmd.octave);
    if (n > srs::kMaxGridSize) {
      throw UsageError{"--fmin " + g(cmd.fmin) + " to " + g(top) + " Hz at --octave " +
                       std::to_string(cmd.octave) + ": " + g(n, 15) +
                       " natural frequencies, more than the " + g(srs::kMaxGridSize) +
                       " a spectrum may have"};
    }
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

// The analysis's options from the command's.
srs::Options analysis_options(const Command& cmd) {
  srs::Options opt;
  opt.rec = cmd.rec;
  opt.out_dir = cmd.out_dir;
  opt.zeta = cmd.zeta;
  opt.fmin = cmd.fmin;
  opt.fmax = cmd.fmax;
  opt.octave = cmd.octave;
  opt.freqs = cmd.freqs;
  opt.kinds.clear();
  for (const std::string& name : cmd.kinds) {
    srs::Kind k{};
    if (srs::kind_named(name, k)) opt.kinds.push_back(k);
  }
  opt.pv = cmd.pv;
  opt.threads = cmd.jobs != 0 ? cmd.jobs : std::max(1u, std::thread::hardware_concurrency());
  return opt;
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
  const srs::Options opt = analysis_options(cmd);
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
  for (const std::string& f : cmd.files) outputs.push_back(srs::result_paths(opt, f));
  std::vector<std::string> run_results;
  if (!cmd.summary.empty()) run_results.push_back(cmd.summary);
  const std::vector<std::string> clash = results::collisions(cmd.files, outputs, run_results);
  bool all_ok = true;
  std::string summary = "file,channel,unit,samples,rate_hz,peak,peak_time_s,srs_max,srs_max_hz,"
                        "status,message\n";
  for (std::size_t i = 0; i < cmd.files.size(); ++i) {
    const std::string& f = cmd.files[i];
    srs::Outcome o;
    if (!clash[i].empty()) {
      o.message = clash[i];
      o.diagnostics = clash[i] + "\n";
    } else {
      try {
        o = srs::analyse(opt, f);
      } catch (const std::bad_alloc&) {
        // A failure of this file only: what it held is given back, and the
        // next may fit.
        o = srs::Outcome{};
        o.message = f + ": out of memory: not analysed";
        o.diagnostics = std::string(kProgram) + ": " + o.message + "\n";
      }
    }
    if (!o.ok) all_ok = false;
    if (!cmd.quiet) std::fputs(o.summary.c_str(), stdout);
    std::fflush(stdout);
    std::fputs(o.diagnostics.c_str(), stderr);
    for (const srs::ChannelSummary& s : o.channels) {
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
