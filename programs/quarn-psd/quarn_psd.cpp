// quarn-psd: the averaged PSD of time histories of any length, or quarn's own
// three result files, for many files from one command line.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "analysis.h"
#include "excerpt.h"
#include "name_list.h"
#include "result_file.h"
#include "result_paths.h"
#include "whole.h"
#include "wildcards.h"

namespace {

constexpr const char* kProgram = "quarn-psd";

constexpr const char* kHelp =
    "Usage: quarn-psd [OPTION]... FILE...\n"
    "Averaged power spectral density (Welch) of every channel of each time\n"
    "history FILE, written to NAME.psd.csv (frequency_hz, then a column a\n"
    "channel) with its parameters in NAME.psd.params.csv; with --whole, quarn's\n"
    "three result files.\n"
    "\n"
    "  -o, --out DIR        write results into DIR (default: beside each input)\n"
    "      --df HZ          frequency resolution: segment length = round(rate / HZ)\n"
    "                       samples; the rate is that of the first segment's time\n"
    "                       steps for a text file with times, else --rate or the\n"
    "                       sound file's\n"
    "      --nperseg N      segment length in samples (default 4096, or the whole\n"
    "                       record when shorter)\n"
    "      --window NAME    hann (default), hamming, blackman, flattop, rect\n"
    "      --overlap F      overlap of segments, 0 <= F < 1 (default 0.5); in\n"
    "                       samples the whole number nearest to F * N\n"
    "      --detrend NAME   mean (default), linear, none: removed from each segment\n"
    "      --average HOW    mean (default) or median of the segments' periodograms\n"
    "                       (median: corrected for its bias; keeps them all)\n"
    "      --confidence P   add each channel's lower and upper bound columns for\n"
    "                       the probability P (0 < P < 1), from the chi-square law\n"
    "                       with the estimate's degrees of freedom\n"
    "      --band F1:F2     also report the rms between F1 and F2 Hz (repeatable)\n"
    "  -c, --columns T,A... the time column, then the channels: numbers, ranges\n"
    "                       (2-4) or header names (default: column 1 the time,\n"
    "                       every other column a channel); with --rate, every\n"
    "                       column given is a channel\n"
    "  -r, --rate HZ        sample rate, for files without a time column; a time\n"
    "                       column of the default layout is then ignored\n"
    "      --time-unit U    unit of a numeric time column: s (default), ms, us, ns\n"
    "      --decimal-comma  0,52 is a number; only ; and tabs separate fields\n"
    "      --skip-bad-lines skip (and count) lines that cannot be read\n"
    "      --scale [COL:]K  multiply every channel, or the channel COL, by K\n"
    "                       (repeatable)\n"
    "      --units NAME     the unit of every channel (default: from the header\n"
    "                       name, as in \"Accel X (g)\")\n"
    "      --channel N      only channel N of a sound file (default: every one)\n"
    "      --summary FILE   also write one CSV row per file and channel to FILE\n"
    "      --files-from F   read more input names from F (- for standard input),\n"
    "                       one a line\n"
    "  -0, --null           with --files-from: names end with NUL, not a line end\n"
    "      --whole          quarn's three result files for each input, byte for\n"
    "                       byte, in DIR/NAME/ (text input only)\n"
    "      --mean-removal   with --whole: remove the mean (quarn's answer 1)\n"
    "  -j, --jobs N         files analysed at once (default: processor cores)\n"
    "  -q, --quiet          no summary lines\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Text files: numbers in columns separated by blanks, tabs, commas or\n"
    "semicolons; header lines and lines starting with # are skipped. Sound files\n"
    "(.wav, .flac, ...): the rate from the file, full-scale units.\n"
    "\n"
    "Exit status: 0 when every file was analysed, 1 when any file failed,\n"
    "2 for a usage error.\n";

struct UsageError {
  std::string text;
};

[[noreturn]] void usage(const std::string& text) { throw UsageError{text}; }

double number(const std::string& option, const std::string& text) {
  double v = 0;
  const char* const end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, v);
  if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v)) {
    usage(option + " " + text + ": not a number");
  }
  return v;
}

unsigned long whole_number(const std::string& option, const std::string& text, unsigned long low,
                           unsigned long high) {
  unsigned long v = 0;
  const char* const end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, v);
  if (r.ec != std::errc() || r.ptr != end || v < low || v > high) {
    usage(option + " " + text + ": must be a whole number from " + std::to_string(low) + " to " +
          std::to_string(high));
  }
  return v;
}

struct Command {
  psd::Options opt;
  std::vector<std::string> files;
  std::string summary;
  bool whole = false;
  bool quiet = false;
  unsigned jobs = 0;
};

// Writes text to standard output; false when it could not be written.
bool say(const char* text) {
  return std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0 && !std::ferror(stdout);
}

// Parses and checks the command line; throws UsageError. Returns false when
// --help or --version was answered.
bool parse(int argc, char** argv, Command& cmd, bool& output_failed) {
  CLI::App app{"", kProgram};
  app.set_help_flag();
  bool help = false;
  bool version = false;
  bool nul = false;
  std::string out, df, nperseg, window, overlap, detrend, columns, rate, channel, jobs, average,
      confidence, time_unit, files_from;
  std::vector<std::string> bands, scales, args;
  psd::Options& o = cmd.opt;
  app.add_flag("-h,--help", help);
  app.add_flag("--version", version);
  app.add_option("-o,--out", out);
  app.add_option("--df", df);
  app.add_option("--nperseg", nperseg);
  app.add_option("--window", window);
  app.add_option("--overlap", overlap);
  app.add_option("--detrend", detrend);
  app.add_option("--average", average);
  app.add_option("--confidence", confidence);
  app.add_option("--band", bands)->allow_extra_args(false);
  app.add_option("-c,--columns", columns);
  app.add_option("-r,--rate", rate);
  app.add_option("--time-unit", time_unit);
  app.add_flag("--decimal-comma", o.record.decimal_comma);
  app.add_flag("--skip-bad-lines", o.record.skip_bad_lines);
  app.add_option("--scale", scales)->allow_extra_args(false);
  app.add_option("--units", o.record.units);
  app.add_option("--channel", channel);
  app.add_option("--summary", cmd.summary);
  app.add_option("--files-from", files_from);
  app.add_flag("-0,--null", nul);
  app.add_flag("--whole", cmd.whole);
  app.add_flag("--mean-removal", o.mean_removal);
  app.add_option("-j,--jobs", jobs);
  app.add_flag("-q,--quiet", cmd.quiet);
  app.add_option("files", args);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ExtrasError&) {
    // The only extras are options nobody knows: every other word is a file.
    for (const std::string& word : app.remaining()) {
      if (word.size() > 1 && word[0] == '-') usage("unrecognized option '" + word + "'");
    }
    usage("unexpected arguments");
  } catch (const CLI::ParseError& e) {
    usage(e.what());
  }
  if (help) {
    output_failed = !say(kHelp) ||
                    (!record::sound_supported() &&
                     !say("\nThis build reads no sound files: it was made without the sound-file\n"
                          "library.\n"));
    return false;
  }
  if (version) {
    output_failed = !say("quarn-psd " QUARN_VERSION "\n");
    return false;
  }

  o.out_dir = out;
  if (!df.empty()) {
    o.df = number("--df", df);
    if (!(o.df > 0)) usage("--df " + df + ": must be more than 0");
    if (!nperseg.empty()) usage("--df and --nperseg: give one of them");
  }
  if (!nperseg.empty()) o.nperseg = whole_number("--nperseg", nperseg, 1, psd::kMaxNperseg);
  if (!window.empty() && !psd::parse_window(window, o.window)) {
    usage("--window " + window + ": must be hann, hamming, blackman, flattop or rect");
  }
  if (df.empty() && psd::window_vanishes(o.window, o.nperseg)) {
    usage("--nperseg " + std::to_string(o.nperseg) + ": the " + psd::window_name(o.window) +
          " window of so few samples is all zero");
  }
  if (!overlap.empty()) {
    o.overlap = number("--overlap", overlap);
    if (!(o.overlap >= 0 && o.overlap < 1)) {
      usage("--overlap " + overlap + ": must be at least 0 and less than 1");
    }
  }
  if (!detrend.empty() && !psd::parse_detrend(detrend, o.detrend)) {
    usage("--detrend " + detrend + ": must be mean, linear or none");
  }
  if (average == "median") {
    o.average = psd::Average::kMedian;
  } else if (!average.empty() && average != "mean") {
    usage("--average " + average + ": must be mean or median");
  }
  if (!confidence.empty()) {
    o.confidence = number("--confidence", confidence);
    if (!(o.confidence > 0 && o.confidence < 1)) {
      usage("--confidence " + confidence + ": must be more than 0 and less than 1");
    }
  }
  for (const std::string& b : bands) {
    const std::size_t colon = b.find(':');
    if (colon == std::string::npos) usage("--band " + b + ": must be F1:F2 (in Hz)");
    const double f1 = number("--band", b.substr(0, colon));
    const double f2 = number("--band", b.substr(colon + 1));
    if (!(f1 >= 0 && f1 <= f2)) usage("--band " + b + ": must have 0 <= F1 <= F2");
    o.bands.emplace_back(f1, f2);
  }
  std::string reason;
  if (!columns.empty() && !record::split_columns(columns, o.record.columns, reason)) {
    usage("--columns " + columns + ": " + reason);
  }
  for (const std::string& sc : scales) {
    record::Scale scale;
    if (!record::parse_scale(sc, scale, reason)) usage("--scale " + sc + ": " + reason);
    o.record.scales.push_back(scale);
  }
  if (!time_unit.empty() && !record::parse_time_unit(time_unit, o.record.time_unit)) {
    usage("--time-unit " + time_unit + ": must be s, ms, us or ns");
  }
  if (!rate.empty()) {
    o.record.rate = number("--rate", rate);
    if (!(o.record.rate > 0)) usage("--rate " + rate + ": must be more than 0");
  }
  if (!channel.empty()) {
    o.record.sound_channel = static_cast<unsigned>(whole_number("--channel", channel, 1, 1024));
  }
  if (!jobs.empty()) cmd.jobs = static_cast<unsigned>(whole_number("--jobs", jobs, 1, 256));
  if (o.mean_removal && !cmd.whole) usage("--mean-removal goes with --whole");
  if (nul && files_from.empty()) usage("-0 goes with --files-from");
  for (const std::string& a : args) {
    for (std::string& f : front::expand_wildcards(a)) cmd.files.push_back(std::move(f));
  }
  if (!files_from.empty() && !read_name_list(files_from, nul, cmd.files, reason)) {
    usage("--files-from " + files_from + ": " + reason);
  }
  if (cmd.files.empty()) usage("no input file");
  bool text_input = false;
  for (const std::string& f : cmd.files) text_input = text_input || !record::is_sound_file(f);
  if (o.record.columns.size() == 1 && o.record.rate == 0 && text_input) {
    usage("--columns " + columns + ": a file without a time column needs --rate");
  }
  if (cmd.whole && (!df.empty() || !nperseg.empty() || !window.empty() || !overlap.empty() ||
                    !detrend.empty() || !bands.empty() || !columns.empty() || !rate.empty() ||
                    !average.empty() || !confidence.empty() || !scales.empty() ||
                    !time_unit.empty() || o.record.decimal_comma || o.record.skip_bad_lines ||
                    !o.record.units.empty() || !cmd.summary.empty())) {
    usage("--whole runs quarn's own analysis: it takes no options of the averaged PSD");
  }
  if (!cmd.summary.empty()) {
    const std::size_t i = results::input_at(cmd.files, cmd.summary);
    if (i < cmd.files.size()) usage("--summary " + cmd.summary + ": is the input " + cmd.files[i]);
  }
  return true;
}

// The progress line: files done and bytes read, rewritten in place.
class Progress {
 public:
  explicit Progress(std::uint64_t total_bytes, std::size_t files)
      : on_(stderr_is_terminal()),
        total_(total_bytes),
        files_(files),
        start_(std::chrono::steady_clock::now()) {}
  void show(std::size_t done, std::uint64_t bytes) {
    if (!on_ || std::chrono::steady_clock::now() - start_ < std::chrono::seconds(1)) return;
    char line[160];
    if (total_ > 0 && total_ >= bytes) {
      std::snprintf(line, sizeof line, "\r%s: %zu of %zu files, %.1f of %.1f MB read ", kProgram,
                    done, files_, static_cast<double>(bytes) / 1e6,
                    static_cast<double>(total_) / 1e6);
    } else {  // inputs of unknown size (pipes)
      std::snprintf(line, sizeof line, "\r%s: %zu of %zu files, %.1f MB read ", kProgram, done,
                    files_, static_cast<double>(bytes) / 1e6);
    }
    std::fputs(line, stderr);
    shown_ = std::max(shown_, std::string(line).size());
  }
  void clear() {
    if (shown_ == 0) return;
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(shown_), "");
    shown_ = 0;
  }

 private:
  bool on_;
  std::uint64_t total_;
  std::size_t files_;
  std::chrono::steady_clock::time_point start_;
  std::size_t shown_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  Command cmd;
  try {
    bool output_failed = false;
    if (!parse(argc, argv, cmd, output_failed)) {
      if (!output_failed) return 0;
      std::fprintf(stderr, "%s: cannot write to standard output\n", kProgram);
      return 1;
    }
  } catch (const UsageError& e) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram,
                 e.text.c_str(), kProgram);
    return 2;
  }
  ResultFile::init();

  if (!cmd.opt.out_dir.empty()) {
    std::string reason;
    if (!make_folder(cmd.opt.out_dir, reason)) {
      std::fprintf(stderr, "%s: %s: %s\n", kProgram, escaped(cmd.opt.out_dir).c_str(),
                   reason.c_str());
      return 1;
    }
  }

  const std::size_t nfiles = cmd.files.size();
  std::uint64_t total = 0;
  for (const std::string& f : cmd.files) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(f, ec);
    if (!ec) total += size;
  }
  unsigned jobs = cmd.jobs != 0 ? cmd.jobs : std::max(1u, std::thread::hardware_concurrency());
  jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, nfiles));

  std::vector<psd::FileOutcome> outcomes(nfiles);
  std::vector<bool> finished(nfiles, false);
  std::size_t done = 0;  // files finished, counted as they finish

  // Every input checked against every result before anything is written: two
  // inputs with one result, or an input that a result would replace.
  std::vector<std::vector<std::string>> outputs(nfiles);
  for (std::size_t i = 0; i < nfiles; ++i) {
    const std::string& f = cmd.files[i];
    if (cmd.whole) {
      outputs[i] = {psd::result_folder(f, cmd.opt) + results::stem(f)};
    } else {
      outputs[i] = {psd::psd_path(f, cmd.opt), psd::params_path(f, cmd.opt)};
    }
  }
  std::vector<std::string> run_results;
  if (!cmd.summary.empty()) run_results.push_back(cmd.summary);
  const std::vector<std::string> clash = results::collisions(cmd.files, outputs, run_results);
  for (std::size_t i = 0; i < nfiles; ++i) {
    if (!clash[i].empty()) outcomes[i].diagnostics = clash[i] + "\n", outcomes[i].message = clash[i];
  }
  std::mutex m;
  std::condition_variable cv;
  std::atomic<std::size_t> next{0};
  std::atomic<std::uint64_t> bytes{0};
  std::vector<std::thread> workers;
  auto work = [&] {
    for (std::size_t i; (i = next++) < nfiles;) {
      psd::FileOutcome fo;
      const std::string& f = cmd.files[i];
      try {
        if (!clash[i].empty()) {
          fo = outcomes[i];
        } else if (cmd.whole && record::is_sound_file(f)) {
          fo.diagnostics = escaped(f) + ": --whole reads text files only\n";
        } else if (cmd.whole) {
          fo = psd::analyse_whole(f, cmd.opt);
        } else {
          fo = psd::analyse(f, cmd.opt, bytes);
        }
      } catch (const std::exception& e) {
        fo = psd::FileOutcome{};
        fo.diagnostics = escaped(f) + ": " + e.what() + "\n";
        fo.message = e.what();
      }
      const std::lock_guard lock(m);
      outcomes[i] = std::move(fo);
      finished[i] = true;
      ++done;
      cv.notify_all();
    }
  };
  try {
    for (unsigned j = 0; j < jobs; ++j) workers.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads than asked for: those that started do the work.
    if (workers.empty()) work();
  }

  // Results in the order of the command line, each as soon as it and those
  // before it are done.
  Progress progress(total, nfiles);
  bool all_ok = true;
  bool usage_failed = false;
  bool out_ok = true;
  std::size_t printed = 0;
  while (printed < nfiles) {
    std::unique_lock lock(m);
    cv.wait_for(lock, std::chrono::milliseconds(200), [&] { return finished[printed]; });
    const std::size_t done_now = done;
    bool cleared = false;
    while (printed < nfiles && finished[printed]) {
      if (!cleared) progress.clear(), cleared = true;
      psd::FileOutcome& fo = outcomes[printed];
      if (!fo.ok) all_ok = false;
      if (fo.usage) usage_failed = true;
      if (fo.ok && !cmd.quiet) out_ok = std::printf("%s\n", fo.summary.c_str()) >= 0 && out_ok;
      out_ok = std::fflush(stdout) == 0 && out_ok;
      std::fputs(fo.diagnostics.c_str(), stderr);
      if (fo.message.empty() && !fo.diagnostics.empty()) {
        fo.message = fo.diagnostics.substr(0, fo.diagnostics.find('\n'));
      }
      ++printed;
    }
    lock.unlock();
    if (printed < nfiles) progress.show(done_now, bytes.load());
  }
  for (std::thread& t : workers) t.join();
  progress.clear();

  if (!cmd.summary.empty()) {
    ResultFile sum;
    bool written = sum.open(cmd.summary);
    if (written) {
      sum.write(psd::summary_header(cmd.opt.bands));
      for (std::size_t i = 0; i < nfiles; ++i) {
        sum.write(psd::summary_rows(cmd.files[i], outcomes[i], cmd.opt.bands));
      }
      written = sum.commit();
    }
    if (!written) {
      std::fprintf(stderr, "%s: %s\n", kProgram, escaped(sum.error()).c_str());
      all_ok = false;
    }
  }
  if (!out_ok || std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "%s: cannot write the summary to standard output\n", kProgram);
    return 1;
  }
  if (usage_failed) return 2;
  return all_ok ? 0 : 1;
}
