// quarn-srs: the shock response spectrum of every channel of each record.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "analysis.h"
#include "batch.h"
#include "csv_text.h"
#include "excerpt.h"
#include "front.h"
#include "grid.h"
#include "record.h"

namespace {

// Names the program in front's messages, the summary file and the run status, so all three carry
// the same name.
constexpr const char* kProgram = "quarn-srs";

// One mask of the common options serves twice: the Front constructor accepts these options and
// help_of(kTakes) describes them, so the usage text and the parser cannot disagree.
constexpr unsigned kTakes =
    front::kRecordOptions | front::kOutFolder | front::kInputs | front::kSummary | front::kQuiet |
    front::kJobs;

// The figures --help states.
static_assert(srs::kPulseShare == 0.10 && srs::kEdgeShare == 0.2 && srs::kBaselineShare == 0.25 &&
              srs::kZeroShiftShare == 0.05 && record::ChannelStats::kClipRun == 3);

std::string help() {
  std::string h =
      "Usage: quarn-srs [OPTION]... FILE...\n"
      "Shock response spectrum of every channel of each time history FILE: the peak\n"
      "absolute acceleration of a single-degree-of-freedom system at each natural\n"
      "frequency, written to NAME.srs.csv, its parameters to NAME.srs.params.csv.\n"
      "\n"
      "The spectrum:\n"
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
      "The pulse and the offset:\n"
      "      --pulse T1:T2    the pulse lasts from T1 to T2 seconds after the first\n"
      "                       sample (default: found, see below)\n"
      "      --pulse-share P  the pulse found spans the samples whose magnitude\n"
      "                       reaches P percent of the peak (default 10)\n"
      "      --offset O       none, pre (default; the mean of the samples before the\n"
      "                       pulse) or mean (of the whole record): taken off every\n"
      "                       sample before the filters\n";
  h += front::help_of(kTakes);
  h += "\n"
       "Files are analysed one after another; -j is the threads for the natural\n"
       "frequencies.\n"
       "\n"
       "Spectra: maximax is the largest |response| over the whole record and after it;\n"
       "pos and neg the largest positive and negative response (both as magnitudes);\n"
       "primary while the pulse lasts, residual after it ends: the rest of the record,\n"
       "then the free decay once the record ends.\n"
       "\n"
       "The pulse found runs from the first to the last sample whose magnitude, about\n"
       "the offset, reaches the pulse share of the largest. The mean before it leaves\n"
       "out its edge (a fifth of its length) and is taken off only when what is left\n"
       "is a quarter as long as the pulse or more; before a pulse given, every sample\n"
       "counts. A mean after the pulse that differs from the mean before it by more\n"
       "than 5% of the peak is named on standard error (a zero shift), and so is a\n"
       "record that rests on its extreme value (one at least half its peak) for 3\n"
       "samples or more (clipped?).\n"
       "Each channel's line gives its pulse, offset, peak, crest factor (peak / rms),\n"
       "skewness and kurtosis (3 for a normal distribution).\n"
       "\n";
  h += front::kStatusHelp;
  return h;
}

// declare binds these fields to options, and finish then derives and checks them. The zeta default
// of 0.05 equals 1/(2*10) for the q default of 10, so both defaults describe the same system.
// pulse_from and pulse_to are set only by parse_pulse, when --pulse is given.
struct Command {
  double zeta = 0.05;
  double q = 10;
  double fmin = 10;
  double fmax = 0;  // 0: the default
  unsigned octave = 12;
  std::vector<double> freqs;
  std::vector<std::string> kinds;
  bool pv = false;
  std::string pulse;  // T1:T2
  double pulse_from = 0, pulse_to = 0;
  double pulse_share = 100 * srs::kPulseShare;  // percent
  std::string offset = "pre";
};

using front::UsageError;

// Formats with %g at the given precision. g(1009868, 15) prints "1009868", while the default six
// digits would print "1.00987e+06"; that is why the grid-size message asks for 15.
std::string g(double v, int digits = 6) {
  char b[40];
  std::snprintf(b, sizeof b, "%.*g", digits, v);
  return b;
}

// quarn-srs's own options.
void declare(front::Front& f, Command& cmd) {
  // --q and --damping cannot both be given, since each fixes the damping. --damping must be a
  // fraction, 0 <= Z < 1.
  f.option("--q", cmd.q)
      .check(front::positive())
      .excludes(f.option("--damping", cmd.zeta).check(front::fraction()));
  f.option("--fmin", cmd.fmin).check(front::positive());
  f.option("--fmax", cmd.fmax).check(front::positive());
  // Kept as an Opt so that --freqs below can exclude it.
  const front::Opt octave = f.option("--octave", cmd.octave).check(front::whole_number(1, 1000));
  f.option("--freqs", cmd.freqs).check(front::positive()).list(',').excludes(octave);
  f.option("--kind", cmd.kinds)
      .check(front::one_of({"maximax", "pos", "neg", "primary", "residual"}))
      .list(',');
  f.flag("--pv", cmd.pv);
  // A given pulse needs no threshold to find it, so --pulse and --pulse-share cannot both be
  // given.
  f.option("--pulse", cmd.pulse)
      .excludes(f.option("--pulse-share", cmd.pulse_share).check(front::between(0, 100)));
  f.option("--offset", cmd.offset).check(front::one_of({"none", "pre", "mean"}));
}

// T1:T2 in seconds, 0 <= T1 < T2, both finite; throws front::UsageError.
void parse_pulse(Command& cmd) {
  const std::string& p = cmd.pulse;
  const std::size_t colon = p.find(':');
  // Succeeds only when the whole text is one finite number. "1.5" passes; "1.5s", "" and "inf"
  // fail (from_chars reads "inf", but isfinite rejects it).
  auto number = [&](const std::string& text, double& v) {
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, v);
    return !text.empty() && r.ec == std::errc() && r.ptr == end && std::isfinite(v);
  };
  if (colon == std::string::npos || !number(p.substr(0, colon), cmd.pulse_from) ||
      !number(p.substr(colon + 1), cmd.pulse_to)) {
    throw UsageError{"--pulse " + escaped(p) + ": expected T1:T2, two times in seconds"};
  }
  // Also refuses a pulse of no length, such as "0.2:0.2".
  if (!(cmd.pulse_from >= 0 && cmd.pulse_to > cmd.pulse_from)) {
    throw UsageError{"--pulse " + escaped(p) +
                     ": the start must be at least 0 and the end after it"};
  }
}

// The options' meaning, and those that cannot go together; throws
// front::UsageError.
void finish(Command& cmd, const front::Front& f) {
  // Only a given --q replaces zeta. For example, --q 12.5 gives 1/25 = 0.04.
  if (f.given("--q")) cmd.zeta = 1 / (2 * cmd.q);
  // Q = 0.5 gives zeta = 1, which is refused here; --damping was already held below 1 by its own
  // check.
  if (!(cmd.zeta < 1)) throw UsageError{"--q " + g(cmd.q) + ": must be more than 0.5"};
  // An fmax of 0 stands for the default and is never compared.
  if (cmd.fmax > 0 && cmd.fmax < cmd.fmin) {
    throw UsageError{"--fmax " + g(cmd.fmax) + ": below --fmin " + g(cmd.fmin)};
  }
  // The grid size is checked only when no list of frequencies is given. Before any file is read,
  // the sample rate is unknown, so the count uses the 10 kHz cap. The count is a double, so a huge
  // grid cannot overflow: fmin 1e-300 at octave 1000 gives 1009868.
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
  // Sorting and removing duplicates gives each frequency one row, in order: "100,50,100" becomes
  // 50,100.
  std::sort(cmd.freqs.begin(), cmd.freqs.end());
  cmd.freqs.erase(std::unique(cmd.freqs.begin(), cmd.freqs.end()), cmd.freqs.end());
  if (cmd.kinds.empty()) cmd.kinds.push_back("maximax");
  if (!cmd.pulse.empty()) parse_pulse(cmd);
  // Refuses a share of 0 or below, whatever the range check admitted; a --pulse-share that was
  // never given keeps the default of 10.
  if (!(cmd.pulse_share > 0)) {
    throw UsageError{"--pulse-share " + g(cmd.pulse_share) + ": must be more than 0"};
  }
}

// The analysis's options from the command's.
srs::Options analysis_options(const Command& cmd, const front::Front& f) {
  const front::Common& c = f.common();
  srs::Options opt;
  opt.rec = c.record;
  opt.out_dir = c.out_dir;
  opt.zeta = cmd.zeta;
  opt.fmin = cmd.fmin;
  opt.fmax = cmd.fmax;
  opt.octave = cmd.octave;
  opt.freqs = cmd.freqs;
  // Holds only the requested kinds. The names already passed one_of, so kind_named is expected to
  // recognise each of them.
  opt.kinds.clear();
  for (const std::string& name : cmd.kinds) {
    srs::Kind k{};
    if (srs::kind_named(name, k)) opt.kinds.push_back(k);
  }
  opt.pv = cmd.pv;
  opt.pulse_from = cmd.pulse_from;
  opt.pulse_to = cmd.pulse_to;
  // Converts percent to a fraction: 10 becomes 0.10, the srs::kPulseShare value.
  opt.pulse_share = cmd.pulse_share / 100;
  // one_of limits the text to three values, so anything other than "none" or "mean" here is "pre".
  opt.offset = cmd.offset == "none"   ? srs::Offset::kNone
               : cmd.offset == "mean" ? srs::Offset::kMean
                                      : srs::Offset::kPre;
  opt.threads = f.threads();
  return opt;
}

}  // namespace

int main(int argc, char** argv) {
  front::Front f(kProgram, help(), kTakes);
  Command cmd;
  declare(f, cmd);
  // If begin returns a status, the program ends with it at once. finish is passed to begin so that
  // its checks and UsageErrors are handled along with the common options.
  if (const auto status = f.begin(argc, argv, [&] { finish(cmd, f); })) return *status;
  const front::Common& c = f.common();
  const srs::Options opt = analysis_options(cmd, f);

  // Every input checked against every result before anything is written: two
  // inputs with one result, or an input that a result would replace.
  const std::vector<std::string> clash = front::clashes(
      c.files, [&](const std::string& in) { return srs::result_paths(opt, in); },
      c.summary.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.summary});

  // The files one after another: the threads go to the natural frequencies.
  front::BatchSettings settings = f.batch_settings();
  // Files are analysed one at a time. The -j threads reach each analysis through opt.threads
  // instead.
  settings.threads = 1;
  front::Tally tally;
  // run_batch is given the clash list, so clashing inputs are refused while the rest are analysed.
  // outcomes has one entry per file, in the order of c.files, which lets the summary pair
  // outcomes[i] with c.files[i].
  const std::vector<srs::Outcome> outcomes = front::run_batch<srs::Outcome>(
      c.files, clash, settings,
      [&](std::size_t i) { return srs::analyse(opt, c.files[i]); }, tally);

  // Written once every file has run, with one row per input, failed inputs included.
  front::write_summary(
      kProgram, c.summary, srs::summary_file_heading(), c.files.size(),
      [&](std::size_t i) { return srs::summary_file_rows(c.files[i], outcomes[i]); }, tally);
  // The exit status comes from the tally of the files' results.
  return front::run_status(kProgram, tally);
}
