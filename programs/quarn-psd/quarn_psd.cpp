// quarn-psd: the averaged PSD of time histories of any length, or quarn's own
// three result files, for many files from one command line.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis.h"
#include "campaign.h"
#include "excerpt.h"
#include "batch.h"
#include "front.h"
#include "result_paths.h"
#include "summary_merge.h"
#include "whole.h"

namespace {

// Passed to front for its messages, and put at the head of this file's own error lines.
constexpr const char* kProgram = "quarn-psd";
// The common option groups front declares and checks for this program; help_of prints their help
// from the same set.
constexpr unsigned kTakes =
    front::kRecordOptions | front::kOutFolder | front::kInputs | front::kSummary | front::kQuiet |
    front::kJobs;

// The text is assembled in print order: this program's usage, the segmenting options, its own
// options, then front's shared options and closing lines.
std::string help() {
  std::string h =
      "Usage: quarn-psd [OPTION]... FILE...\n"
      "  or:  quarn-psd --campaign NAME [OPTION]... FILE...\n"
      "  or:  quarn-psd --merge NAME [OPTION]... RESULT.psd.csv...\n"
      "  or:  quarn-psd --merge-summaries OUT.csv SUMMARY.csv...\n"
      "Averaged power spectral density (Welch) of every channel of each time\n"
      "history FILE, written to NAME.psd.csv (frequency_hz, then a column a\n"
      "channel) with its parameters in NAME.psd.params.csv; with --whole, quarn's\n"
      "three result files.\n"
      "\n"
      "The estimate:\n";
  h += psd::SegmentingOptions::help();
  h +=
      "      --average HOW    mean (default), median or max of the segments'\n"
      "                       periodograms (median: corrected for its bias, with\n"
      "                       the median's degrees of freedom, about 0.96 of the\n"
      "                       mean's; keeps them all); max: the peak hold, the\n"
      "                       largest at each line, which has no bounds;\n"
      "                       with --campaign: the envelope of all segments\n"
      "      --confidence P   add each channel's lower and upper bound columns for\n"
      "                       the probability P (0 < P < 1), from the chi-square law\n"
      "                       with the estimate's degrees of freedom\n"
      "      --band F1:F2     also report the rms between F1 and F2 Hz (repeatable),\n"
      "                       each line by the part of its df inside the band; a\n"
      "                       band from 0 Hz to the Nyquist frequency holds the\n"
      "                       whole mean square\n"
      "      --as QUANTITY    velocity or displacement: the PSD of the record\n"
      "                       integrated once or twice, the acceleration PSD divided\n"
      "                       by (2 pi f)^2 or (2 pi f)^4, for records in g (gives\n"
      "                       m/s, m), m/s^2 (m/s, m) or mm/s^2 (mm/s, mm); any\n"
      "                       other unit is refused (--units NAME sets it)\n"
      "      --as-from HZ     with --as: the lowest frequency integrated (default\n"
      "                       the first line above 0 Hz; stated in the summary);\n"
      "                       the lines below it are 0\n"
      "      --channel N      only channel N of a sound file (default: every one)\n"
      "      --whole          quarn's three result files for each input, byte for\n"
      "                       byte, in DIR/NAME/ (text input only)\n"
      "      --mean-removal   with --whole: remove the mean (quarn's answer 1)\n"
      "      --mergeable      also write NAME.psd.sums.csv, the exact sums by which\n"
      "                       --merge combines this result with others\n"
      "Many files, one result:\n"
      "      --campaign NAME  every channel averaged over all the segments of all the\n"
      "                       FILEs (each cut into segments on its own; they must\n"
      "                       agree on rate, channels and units), into NAME.psd.csv,\n"
      "                       its parameters and its exact sums (NAME.psd.sums.csv),\n"
      "                       in -o DIR or here; --average mean or max\n"
      "      --merge NAME     combine earlier results (each with its parameters and\n"
      "                       exact sums: a campaign's, a merge's, or one written\n"
      "                       with --mergeable) into the result, bit for bit, of a\n"
      "                       campaign of all their files; median cannot be merged\n"
      "      --merge-summaries OUT\n"
      "                       write the rows of every summary FILE into OUT, under\n"
      "                       their common header row\n"
      "\n"
      "Each channel's summary line also gives the signal's peak, crest factor,\n"
      "skewness and kurtosis (a normal distribution has 3); --summary adds its\n"
      "minimum, maximum, mean and rms. A record that stays at its maximum or\n"
      "minimum (one at least half its peak) for 3 samples in a row or more gets a\n"
      "note that it may have been clipped.\n\n";
  h += front::help_of(kTakes);
  h += front::record_tool_closing_help();
  return h;
}

// quarn-psd's own options, as given; checked by finish().
struct Own {
  // Declares its options into o and is finished by finish() before the other checks.
  psd::SegmentingOptions segmenting;
  // Kept as text and parsed in finish() into o.average and o.as; empty means not given.
  std::string average, as;
  // Raw "F1:F2" strings, turned into o.bands by finish().
  std::vector<std::string> bands;
  // 0 means every channel; when given, declare() holds it to 1..1024.
  unsigned channel = 0;
  bool whole = false;
  // The names from the three modes. declare() makes --merge exclude --campaign, and
  // --merge-summaries exclude both.
  std::string campaign, merge, merge_summaries;
};

// Options that need no interpretation go straight into psd::Options; those that need parsing or
// cross-checks go into Own.
void declare(front::Front& f, psd::Options& o, Own& own) {
  own.segmenting.declare(f, o);
  f.option("--average", own.average);
  f.option("--confidence", o.confidence).check(front::probability());
  f.option("--band", own.bands).one_value();
  f.option("--as", own.as);
  f.option("--as-from", o.as_from).check(front::positive());
  f.option("--channel", own.channel).check(front::whole_number(1, 1024));
  f.flag("--whole", own.whole);
  f.flag("--mean-removal", o.mean_removal);
  f.flag("--mergeable", o.mergeable);
  const front::Opt campaign = f.option("--campaign", own.campaign);
  const front::Opt merge = f.option("--merge", own.merge).excludes(campaign);
  f.option("--merge-summaries", own.merge_summaries).excludes(campaign).excludes(merge);
}

// A result's name for --campaign and --merge: a name, not a path.
void check_name(const char* option, const std::string& name) {
  // Refuses empty names, any '/' or '\\', "." and "..": "run/a" is reported through front::usage.
  if (name.empty() || name.find_first_of("/\\") != std::string::npos || name == "." ||
      name == "..") {
    front::usage(std::string(option) + " " + name +
                 ": a name without a folder (the results go in -o DIR or here)");
  }
}

// The options of campaigns and merges; throws front::UsageError.
void finish_many(front::Front& f, const psd::Options& o, const Own& own) {
  using front::usage;
  // Testing given() as well catches --campaign with an empty value, which check_name then refuses.
  if (!own.campaign.empty() || f.given("--campaign")) {
    check_name("--campaign", own.campaign);
    if (own.whole) usage("--campaign goes with the averaged PSD, not --whole");
    // o.average has already been parsed, because finish() calls this only after reading --average.
    if (o.average == psd::Average::kMedian) {
      usage("--average median cannot go with --campaign: the median of all the segments of all "
            "the files needs every periodogram at once (use mean or max)");
    }
    if (own.average == "max" && o.confidence > 0) {
      usage("--confidence gives the bounds of a mean, not of --average max");
    }
  }
  // --as is refused with each of the three, since they add acceleration PSDs.
  for (const char* many : {"--campaign", "--merge", "--mergeable"}) {
    if (f.given(many) && !own.as.empty()) {
      usage(std::string(many) + " combines acceleration PSDs: --as cannot go with it");
    }
  }
  if (!own.merge.empty() || f.given("--merge")) {
    check_name("--merge", own.merge);
    // A merge takes its estimate from the stored parameters, so any option that would change the
    // estimate or the reading is refused.
    for (const char* name :
         {"--df", "--nperseg", "--window", "--overlap", "--detrend", "--average", "--columns",
          "--rate", "--scale", "--time-unit", "--decimal-comma", "--skip-bad-lines", "--date-order",
          "--units", "--channel", "--whole", "-j"}) {
      if (f.given(name)) {
        usage(std::string("--merge takes the estimate from its results: ") + name +
              " cannot go with it");
      }
    }
  }
  if (!own.merge_summaries.empty() || f.given("--merge-summaries")) {
    if (own.merge_summaries.empty()) usage("--merge-summaries: needs the name of the result");
    // This mode only joins existing summary rows into its own named file.
    for (const char* name : {"--summary", "--whole", "--mergeable", "-o"}) {
      if (f.given(name)) usage(std::string("--merge-summaries cannot go with ") + name);
    }
  }
  if (o.mergeable) {
    if (own.whole) usage("--mergeable goes with the averaged PSD, not --whole");
    if (o.average == psd::Average::kMedian) {
      usage("--mergeable cannot go with --average median: the median of all the segments does "
            "not follow from the medians of parts of them");
    }
  }
}

// The options' meaning, and those that cannot go together; throws
// front::UsageError.
void finish(front::Front& f, psd::Options& o, const Own& own) {
  using front::usage;
  // The common record and output settings are copied before segmenting.finish runs, which receives
  // o with them in place.
  o.record = f.common().record;
  o.record.sound_channel = own.channel;
  o.out_dir = f.common().out_dir;
  own.segmenting.finish(f, o);
  // Empty keeps the default in o.average.
  if (!own.average.empty() && !psd::parse_average(own.average, o.average)) {
    usage("--average " + own.average + ": must be mean, median or max");
  }
  // Runs before finish_many, so this message is the one reported for --average max with
  // --confidence.
  if (o.average == psd::Average::kMax && o.confidence > 0) {
    usage("--confidence goes with --average mean or median: the maximum over the segments "
          "(--average max) has no confidence bounds");
  }
  if (!own.as.empty()) {
    // Acceleration is refused because --as must change the quantity.
    if (!psd::parse_quantity(own.as, o.as) || o.as == psd::Quantity::kAcceleration) {
      usage("--as " + own.as + ": must be velocity or displacement");
    }
    psd::Integration in;
    // Units are checked only when given; empty units are not refused here.
    if (!o.record.units.empty() && !psd::integration_of(o.record.units, o.as, in)) {
      usage("--units " + o.record.units + ": --as " + own.as + " takes a record in " +
            psd::kAccelerationUnits);
    }
  }
  if (f.given("--as-from") && own.as.empty()) usage("--as-from goes with --as");
  // Example "5:2000" adds (5, 2000); "10:10" passes since F1 may equal F2; "2000:5" and "-1:5" are
  // refused.
  for (const std::string& b : own.bands) {
    const std::size_t colon = b.find(':');
    double f1 = 0, f2 = 0;
    // left and right are computed with a guard so the substr calls are valid even without a colon;
    // the missing colon is then reported just below.
    std::string left = b.substr(0, colon == std::string::npos ? 0 : colon);
    std::string right = colon == std::string::npos ? "" : b.substr(colon + 1);
    if (colon == std::string::npos) usage("--band " + b + ": must be F1:F2 (in Hz)");
    // finite_number returns "" for an accepted text, so std::stod below parses only checked
    // numbers.
    if (!front::finite_number()(left).empty() || !front::finite_number()(right).empty()) {
      usage("--band " + b + ": not a number");
    }
    f1 = std::stod(left);
    f2 = std::stod(right);
    if (!(f1 >= 0 && f1 <= f2)) usage("--band " + b + ": must have 0 <= F1 <= F2");
    o.bands.emplace_back(f1, f2);
  }
  if (o.mean_removal && !own.whole) usage("--mean-removal goes with --whole");
  // Run after --average is parsed, since its checks read o.average.
  finish_many(f, o, own);
  // --whole writes quarn's own files, so every option of the averaged PSD is refused with it.
  if (own.whole) {
    for (const char* name :
         {"--df", "--nperseg", "--window", "--overlap", "--detrend", "--band", "--columns",
          "--rate", "--average", "--confidence", "--as", "--as-from", "--scale", "--time-unit", "--decimal-comma",
          "--skip-bad-lines", "--date-order", "--units", "--summary"}) {
      if (f.given(name)) {
        usage("--whole runs quarn's own analysis: it takes no options of the averaged PSD");
      }
    }
  }
}

}  // namespace

// Declares the options, lets front parse and check them, then runs one of three modes: merging
// summaries, a campaign or merge, or the per-file batch.
int main(int argc, char** argv) {
  front::Front f(kProgram, help(), kTakes);
  psd::Options o;
  Own own;
  declare(f, o, own);
  // begin returns a status when the program must stop here, for help or a usage error; finish runs
  // inside it.
  if (const auto status = f.begin(argc, argv, [&] { finish(f, o, own); })) return *status;
  const front::Common& c = f.common();
  if (!own.merge_summaries.empty()) {
    const int status = front::merge_summaries(kProgram, own.merge_summaries, c.files);
    // A failed write to standard output turns any status into 1.
    return front::stdout_ok(kProgram) ? status : 1;
  }
  if (!own.campaign.empty() || !own.merge.empty()) {
    psd::Campaign campaign;
    campaign.name = own.campaign.empty() ? own.merge : own.campaign;
    // The envelope of all segments replaces the mean when --average max is given.
    campaign.envelope = own.average == "max";
    campaign.summary = c.summary;
    campaign.quiet = c.quiet;
    campaign.threads = f.threads();
    // Each result path is checked against the inputs and the summary before anything runs;
    // input_at gives an index below files.size() on a match, and 0 against the one-element summary
    // list.
    for (const std::string& r : psd::campaign_results(campaign, o)) {
      const std::size_t i = results::input_at(c.files, r);
      if (i < c.files.size() || (!c.summary.empty() && results::input_at({c.summary}, r) == 0)) {
        std::fprintf(stderr, "%s: %s: the result would replace %s\n", kProgram,
                     escaped(r).c_str(),
                     escaped(i < c.files.size() ? c.files[i] : c.summary).c_str());
        return 1;
      }
    }
    // A merge reads earlier results as its inputs; a campaign reads time histories.
    const int status = own.campaign.empty() ? psd::run_merge(c.files, o, campaign, kProgram)
                                            : psd::run_campaign(c.files, o, campaign, kProgram);
    return front::stdout_ok(kProgram) ? status : 1;
  }

  // Every input checked against every result before anything is written: two
  // inputs with one result, or an input that a result would replace.
  const std::vector<std::string> clash = front::clashes(
      c.files,
      [&](const std::string& in) -> std::vector<std::string> {
        // --whole gives one folder per input, named by its stem.
        if (own.whole) return {psd::result_folder(in, o) + results::stem(in)};
        // With --mergeable each input also owns a sums file, so that path joins the clash check.
        if (o.mergeable) return {psd::psd_path(in, o), psd::params_path(in, o), psd::sums_path(in, o)};
        return {psd::psd_path(in, o), psd::params_path(in, o)};
      },
      c.summary.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.summary});

  // Shared by the worker threads: passed to batch_settings and to analyse.
  std::atomic<std::uint64_t> bytes{0};
  front::Tally tally;
  // One outcome per input, indexed like c.files, so write_summary can take outcomes[i] for
  // files[i].
  const std::vector<psd::FileOutcome> outcomes = front::run_batch<psd::FileOutcome>(
      c.files, clash, f.batch_settings(&bytes),
      [&](std::size_t i) {
        const std::string& in = c.files[i];
        if (!own.whole) return psd::analyse(in, o, bytes);
        // --whole works only on text records; a sound file gets a failed outcome instead of a
        // result.
        if (!record::is_sound_file(in)) return psd::analyse_whole(in, o);
        psd::FileOutcome fo;
        front::fail(fo, in, "--whole reads text files only");
        return fo;
      },
      tally);

  // Writes one group of rows per input, in input order, under a header that depends on the bands.
  front::write_summary(
      kProgram, c.summary, psd::summary_header(o.bands), c.files.size(),
      [&](std::size_t i) { return psd::summary_rows(c.files[i], outcomes[i], o.bands); }, tally);
  // The exit status comes from the tally of all the file outcomes.
  return front::run_status(kProgram, tally);
}
