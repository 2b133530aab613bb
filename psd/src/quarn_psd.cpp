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
#include "result_file.h"
#include "sound.h"
#include "whole.h"

namespace {

// The name at the start of every message and usage line.
constexpr const char* kProgram = "quarn-psd";

// Printed unchanged for --help.
constexpr const char* kHelp =
    "Usage: quarn-psd [OPTION]... FILE...\n"
    "Averaged power spectral density (Welch) of each time history FILE, written to\n"
    "NAME.psd.csv (frequency_hz,psd); with --whole, quarn's three result files.\n"
    "\n"
    "  -o, --out DIR        write results into DIR (default: beside each input)\n"
    "      --df HZ          frequency resolution: segment length = round(rate / HZ)\n"
    "                       samples (for a text file, the rate of the first\n"
    "                       segment's time steps)\n"
    "      --nperseg N      segment length in samples (default 4096, or the whole\n"
    "                       record when shorter)\n"
    "      --window NAME    hann (default), hamming, blackman, flattop, rect\n"
    "      --overlap F      overlap of segments, 0 <= F < 1 (default 0.5)\n"
    "      --detrend NAME   mean (default), linear, none: removed from each segment\n"
    "      --band F1:F2     also report the rms between F1 and F2 Hz (repeatable)\n"
    "  -c, --columns T,A    1-based columns of time and amplitude (default 1,2); a\n"
    "                       single number A: amplitudes only, with --rate\n"
    "  -r, --rate HZ        sample rate, for files without a time column\n"
    "      --channel N      channel of a sound file (default 1)\n"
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

// Carries one usage message; main prints it with a hint and exits with 2.
struct UsageError {
  std::string text;
};

// Throws, so parse stops at the first problem it finds.
[[noreturn]] void usage(const std::string& text) { throw UsageError{text}; }

// The whole text must be a finite number: 1e3 passes, 1x fails on the leftover, and inf or nan
// fail the finite test.
double number(const std::string& option, const std::string& text) {
  double v = 0;
  const char* const end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, v);
  if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v)) {
    usage(option + " " + text + ": not a number");
  }
  return v;
}

// Bounds are inclusive; a minus sign fails, since from_chars reads no sign for unsigned types.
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

// jobs 0 means one job per processor core, capped by the number of files.
struct Command {
  psd::Options opt;
  std::vector<std::string> files;
  bool whole = false;
  bool quiet = false;
  unsigned jobs = 0;
};

// Parses and checks the command line; throws UsageError. Returns false when
// --help or --version was answered.
bool parse(int argc, char** argv, Command& cmd) {
  CLI::App app{"", kProgram};
  // Called with no arguments, it drops the library's own help, so -h sets the flag and the fixed
  // text is printed.
  app.set_help_flag();
  bool help = false;
  bool version = false;
  // Options are taken as text so the checks below give their own messages.
  std::string out, df, nperseg, window, overlap, detrend, columns, rate, channel, jobs;
  std::vector<std::string> bands;
  app.add_flag("-h,--help", help);
  app.add_flag("--version", version);
  app.add_option("-o,--out", out);
  app.add_option("--df", df);
  app.add_option("--nperseg", nperseg);
  app.add_option("--window", window);
  app.add_option("--overlap", overlap);
  app.add_option("--detrend", detrend);
  // Each --band takes one value, so the words after it stay file names.
  app.add_option("--band", bands)->allow_extra_args(false);
  app.add_option("-c,--columns", columns);
  app.add_option("-r,--rate", rate);
  app.add_option("--channel", channel);
  app.add_flag("--whole", cmd.whole);
  app.add_flag("--mean-removal", cmd.opt.mean_removal);
  app.add_option("-j,--jobs", jobs);
  app.add_flag("-q,--quiet", cmd.quiet);
  app.add_option("files", cmd.files);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ExtrasError&) {
    // The only extras are options nobody knows: every other word is a file.
    for (const std::string& word : app.remaining()) {
      // A word longer than one char starting with '-' is an unknown option; a lone '-' is not.
      if (word.size() > 1 && word[0] == '-') usage("unrecognized option '" + word + "'");
    }
    usage("unexpected arguments");
  } catch (const CLI::ParseError& e) {
    usage(e.what());
  }
  if (help) {
    std::fputs(kHelp, stdout);
    // The help also says when sound files cannot be read.
    if (!psd::sound_supported()) {
      std::fputs("\nThis build reads no sound files: it was made without the sound-file\n"
                 "library.\n",
                 stdout);
    }
    return false;
  }
  if (version) {
    std::puts("quarn-psd 1.0");
    return false;
  }

  psd::Options& o = cmd.opt;
  o.out_dir = out;
  // --df and --nperseg exclude each other.
  if (!df.empty()) {
    o.df = number("--df", df);
    if (!(o.df > 0)) usage("--df " + df + ": must be more than 0");
    if (!nperseg.empty()) usage("--df and --nperseg: give one of them");
  }
  // Bounded by the longest segment the analysis takes.
  if (!nperseg.empty()) o.nperseg = whole_number("--nperseg", nperseg, 1, psd::kMaxNperseg);
  if (!window.empty() && !psd::parse_window(window, o.window)) {
    usage("--window " + window + ": must be hann, hamming, blackman, flattop or rect");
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
  for (const std::string& b : bands) {
    // F1:F2, e.g. 10:20; F1 equal to F2 is allowed.
    const std::size_t colon = b.find(':');
    if (colon == std::string::npos) usage("--band " + b + ": must be F1:F2 (in Hz)");
    const double f1 = number("--band", b.substr(0, colon));
    const double f2 = number("--band", b.substr(colon + 1));
    if (!(f1 >= 0 && f1 <= f2)) usage("--band " + b + ": must have 0 <= F1 <= F2");
    o.bands.emplace_back(f1, f2);
  }
  if (!columns.empty()) {
    const std::size_t comma = columns.find(',');
    const unsigned long top = 4096;
    // A single number such as 3 means amplitudes only with no time column; 1,3 gives time and
    // amplitude.
    if (comma == std::string::npos) {
      o.time_column = 0;
      o.amplitude_column = static_cast<unsigned>(whole_number("--columns", columns, 1, top));
    } else {
      o.time_column =
          static_cast<unsigned>(whole_number("--columns", columns.substr(0, comma), 1, top));
      o.amplitude_column =
          static_cast<unsigned>(whole_number("--columns", columns.substr(comma + 1), 1, top));
      if (o.time_column == o.amplitude_column) {
        usage("--columns " + columns + ": time and amplitude must be different columns");
      }
    }
  }
  if (!rate.empty()) {
    o.rate = number("--rate", rate);
    if (!(o.rate > 0)) usage("--rate " + rate + ": must be more than 0");
    // Must follow the --columns step, since it reads the time column set there.
    if (o.time_column != 0) usage("--rate is for files without a time column (--columns A)");
  }
  if (!channel.empty())
    o.channel = static_cast<unsigned>(whole_number("--channel", channel, 1, 1024));
  if (!jobs.empty()) cmd.jobs = static_cast<unsigned>(whole_number("--jobs", jobs, 1, 256));
  if (o.mean_removal && !cmd.whole) usage("--mean-removal goes with --whole");
  if (cmd.files.empty()) usage("no input file");
  bool text_input = false;
  for (const std::string& f : cmd.files) text_input = text_input || !psd::is_sound_file(f);
  // Sound files carry their own rate, so only text inputs need --rate.
  if (o.time_column == 0 && o.rate == 0 && text_input) {
    usage("--columns " + columns + ": a file without a time column needs --rate");
  }
  // The whole-record analysis takes only the shared options, so the PSD ones are refused.
  if (cmd.whole && (!df.empty() || !nperseg.empty() || !window.empty() || !overlap.empty() ||
                    !detrend.empty() || !bands.empty() || !columns.empty() || !rate.empty())) {
    usage("--whole runs quarn's own analysis: it takes no options of the averaged PSD");
  }
  return true;
}

// The progress line: files done and bytes read, rewritten in place.
class Progress {
 public:
  // Shows nothing unless standard error is a terminal.
  explicit Progress(std::uint64_t total_bytes, std::size_t files)
      : on_(stderr_is_terminal()),
        total_(total_bytes),
        files_(files),
        start_(std::chrono::steady_clock::now()) {}
  void show(std::size_t done, std::uint64_t bytes) {
    // Nothing in the first second, so short runs show no progress line.
    if (!on_ || std::chrono::steady_clock::now() - start_ < std::chrono::seconds(1)) return;
    char line[160];
    // Bytes beyond the known total (pipes, or files that grew) drop the total from the line.
    if (total_ > 0 && total_ >= bytes) {
      std::snprintf(line, sizeof line, "\r%s: %zu of %zu files, %.1f of %.1f MB read ", kProgram,
                    done, files_, static_cast<double>(bytes) / 1e6,
                    static_cast<double>(total_) / 1e6);
    } else {  // inputs of unknown size (pipes)
      std::snprintf(line, sizeof line, "\r%s: %zu of %zu files, %.1f MB read ", kProgram, done,
                    files_, static_cast<double>(bytes) / 1e6);
    }
    std::fputs(line, stderr);
    // The widest line shown, so clear blanks all of it.
    shown_ = std::max(shown_, std::string(line).size());
  }
  void clear() {
    if (shown_ == 0) return;
    // Spaces over the line, then back to its start, so the next output begins at column one.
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
    // False after --help or --version: exit 0 with nothing analysed.
    if (!parse(argc, argv, cmd)) return 0;
  } catch (const UsageError& e) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram,
                 e.text.c_str(), kProgram);
    return 2;
  }
  // Called once before any worker opens a result file.
  ResultFile::init();

  // The --out folder is made once, before any worker writes into it.
  if (!cmd.opt.out_dir.empty()) {
    std::string reason;
    if (!make_folder(cmd.opt.out_dir, reason)) {
      std::fprintf(stderr, "%s: %s: %s\n", kProgram, cmd.opt.out_dir.c_str(), reason.c_str());
      return 1;
    }
  }

  const std::size_t nfiles = cmd.files.size();
  std::uint64_t total = 0;
  for (const std::string& f : cmd.files) {
    std::error_code ec;
    // Sizes that cannot be read, as for pipes or missing files, add nothing to the total.
    const auto size = std::filesystem::file_size(f, ec);
    if (!ec) total += size;
  }
  // hardware_concurrency may return 0, hence the floor of 1; more jobs than files would sit idle.
  unsigned jobs = cmd.jobs != 0 ? cmd.jobs : std::max(1u, std::thread::hardware_concurrency());
  jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, nfiles));

  std::vector<psd::FileOutcome> outcomes(nfiles);
  std::vector<bool> finished(nfiles, false);

  // Two inputs of the same name in different folders, or with different
  // extensions, would have one result: the later one is refused, not lost.
  std::map<std::string, std::string> result_of;
  std::vector<bool> clash(nfiles, false);
  for (std::size_t i = 0; i < nfiles; ++i) {
    const std::string& f = cmd.files[i];
    const std::string result =
        psd::result_folder(f, cmd.opt) + psd::stem(f) + (cmd.whole ? "/" : ".psd.csv");
    const auto [at, fresh] = result_of.emplace(result, f);
    if (!fresh) {
      clash[i] = true;
      outcomes[i].diagnostics =
          f + ": its result " + result + " is already that of " + at->second + ": not analysed\n";
    }
  }
  std::mutex m;
  std::condition_variable cv;
  // Hands out file indices; next++ gives each index to exactly one worker.
  std::atomic<std::size_t> next{0};
  std::atomic<std::uint64_t> bytes{0};
  std::vector<std::thread> workers;
  for (unsigned j = 0; j < jobs; ++j) {
    workers.emplace_back([&] {
      // Each worker takes the next index until none is left.
      for (std::size_t i; (i = next++) < nfiles;) {
        psd::FileOutcome fo;
        const std::string& f = cmd.files[i];
        if (clash[i]) {
          // A clashed file keeps its prepared message, with ok false.
          fo = outcomes[i];
        } else if (cmd.whole && psd::is_sound_file(f)) {
          fo.diagnostics = f + ": --whole reads text files only\n";
        } else if (cmd.whole) {
          fo = psd::analyse_whole(f, cmd.opt);
        } else {
          fo = psd::analyse(f, cmd.opt, bytes);
        }
        // Only storing the outcome is locked; the analysis itself runs outside the lock.
        const std::lock_guard lock(m);
        outcomes[i] = std::move(fo);
        finished[i] = true;
        cv.notify_all();
      }
    });
  }

  // Results in the order of the command line, each as soon as it and those
  // before it are done.
  Progress progress(total, nfiles);
  bool all_ok = true;
  std::size_t printed = 0;
  std::size_t done = 0;
  while (printed < nfiles) {
    std::unique_lock lock(m);
    // Waits at most 200 ms so the progress line updates even while the next file in order is
    // unfinished.
    cv.wait_for(lock, std::chrono::milliseconds(200), [&] { return finished[printed]; });
    // Counts files finished anywhere, not only those already printed.
    done = static_cast<std::size_t>(std::count(finished.begin(), finished.end(), true));
    bool cleared = false;
    while (printed < nfiles && finished[printed]) {
      // Clears the progress line once before output, so summaries do not mix with it.
      if (!cleared) progress.clear(), cleared = true;
      const psd::FileOutcome& fo = outcomes[printed];
      if (!fo.ok) all_ok = false;
      if (fo.ok && !cmd.quiet) std::printf("%s\n", fo.summary.c_str());
      // Flushed before the diagnostics so a shared terminal keeps each file's lines in order.
      std::fflush(stdout);
      std::fputs(fo.diagnostics.c_str(), stderr);
      ++printed;
    }
    lock.unlock();
    // Drawn after unlocking; bytes is atomic and needs no lock.
    if (printed < nfiles) progress.show(done, bytes.load());
  }
  // Every outcome is printed by now; the workers end once next passes the last file.
  for (std::thread& t : workers) t.join();
  progress.clear();
  // Write errors on standard output show only here, in the error state after the final flush, and
  // fail the run.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "%s: cannot write the summary to standard output\n", kProgram);
    return 1;
  }
  return all_ok ? 0 : 1;
}
