// quarn-frf: the transfer functions and coherence from a reference channel
// to every response channel of each record, with its resonances.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "batch.h"
#include "front.h"
#include "result_paths.h"
#include "segmenting.h"
#include "transfer.h"

namespace {

// The program name that starts every usage message, such as "quarn-frf: --pairs: ...", and that
// names the summary and the exit status.
constexpr const char* kProgram = "quarn-frf";
// The shared option groups this program accepts; the same mask selects their help in help() and
// configures the Front in main, so the help and the parser stay in step.
constexpr unsigned kTakes =
    front::kRecordOptions | front::kOutFolder | front::kInputs | front::kSummary | front::kQuiet |
    front::kJobs;

std::string help() {
  std::string h =
      "Usage: quarn-frf [OPTION]... FILE...\n"
      "Transfer functions from a reference channel to every response channel of\n"
      "each time history FILE (Welch's averaged cross-spectra): H1 = Gxy/Gxx and\n"
      "H2 = Gyy/Gyx as magnitude and phase, and the coherence, written to\n"
      "NAME.frf.csv with the parameters in NAME.frf.params.csv; each response's\n"
      "resonances (frequency, |H1|, phase, Q, coherence) in the summary.\n"
      "\n"
      "The channels:\n"
      "      --reference COL  the reference (control) channel: a column number, as\n"
      "                       -c counts them, or a header name (default: the first\n"
      "                       channel); the responses are the channels of -c, or by\n"
      "                       default every other channel\n"
      "      --pairs          the inputs are pairs of files of one length and\n"
      "                       rate: a reference file (its --reference channel),\n"
      "                       then a response file (its channels, or those of\n"
      "                       -c), whose name the results take\n"
      "\n"
      "The estimate:\n";
  // The segmenting help sits between the channel and the estimate options, in the order declare()
  // registers them.
  h += psd::SegmentingOptions::help();
  h +=
      "      --confidence P   add lower and upper bounds on |H1| for the probability\n"
      "                       P (0 < P < 1), from the coherence and the degrees of\n"
      "                       freedom (Bendat and Piersol's random error)\n"
      "      --min-coherence C  lines of a coherence below C (default 0.8) are no\n"
      "                       resonances, and are counted in the summary\n"
      "      --prominence DB  a resonance stands at least DB above the higher of\n"
      "                       its two bases (default 6, at least 3.02)\n";
  h += front::help_of(kTakes);
  h += front::record_tool_closing_help();
  return h;
}

// quarn-frf's own options, as given; checked by finish().
struct Own {
  psd::SegmentingOptions segmenting;
  // With --pairs the inputs are read two at a time: the file at an even index from 0 is the
  // reference, the next one the response whose name the results take.
  bool pairs = false;
};

void declare(front::Front& f, frf::Options& o, Own& own) {
  f.option("--reference", o.reference);
  f.flag("--pairs", own.pairs);
  // The segmenting options fill parts of o and keep their own state, which finish() checks later.
  own.segmenting.declare(f, o);
  f.option("--confidence", o.confidence).check(front::probability());
  f.option("--min-coherence", o.min_coherence).check(front::between(0, 1));
  // 3.02 dB: a ratio of at least the square root of two, so that both
  // half-power points lie within the peak's bases.
  f.option("--prominence", o.prominence_db).check(front::between(3.02, 400));
}

// The options' meaning; throws front::UsageError.
void finish(front::Front& f, frf::Options& o, const Own& own) {
  using front::usage;
  // The record options and the output folder are copied only after parsing, and before main builds
  // any result path from o.
  o.record = f.common().record;
  o.out_dir = f.common().out_dir;
  if (f.given("--reference") && o.reference.empty()) usage("--reference needs a column");
  own.segmenting.finish(f, o);
  const std::size_t n = f.common().files.size();
  // An odd count would leave a reference with no response: three inputs give this usage error,
  // which ends the run with status 2.
  if (own.pairs && n % 2 != 0) {
    usage("--pairs: " + std::to_string(n) + " inputs: a reference file and a response file each");
  }
}

}  // namespace

int main(int argc, char** argv) {
  front::Front f(kProgram, help(), kTakes);
  frf::Options o;
  Own own;
  declare(f, o, own);
  // finish runs through begin, and any status begin returns ends main before anything is read or
  // written.
  if (const auto status = f.begin(argc, argv, [&] { finish(f, o, own); })) return *status;
  const front::Common& c = f.common();

  // The analyses: each input, or with --pairs each response file with its
  // reference file before it.
  const std::size_t step = own.pairs ? 2 : 1;
  std::vector<std::string> inputs;
  std::vector<std::vector<std::string>> results(c.files.size());
  // With step 2, i visits 1, 3, 5..., so inputs holds only the response files, while results keeps
  // one slot per file and leaves the references' slots empty. For ref, resp, ref2, resp2 the
  // inputs are resp and resp2.
  for (std::size_t i = step - 1; i < c.files.size(); i += step) {
    inputs.push_back(c.files[i]);
    results[i] = {frf::frf_path(c.files[i], o), frf::params_path(c.files[i], o)};
  }
  // Every input checked against every result before anything is written.
  const std::vector<std::string> each = results::collisions(
      c.files, results,
      c.summary.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.summary});
  // Collisions are reported per file, but runs go per analysis: each analysis takes the first
  // clash among its files (2i and 2i+1 for a pair), so a clash on either the reference or the
  // response skips that pair.
  std::vector<std::string> clash(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    for (std::size_t k = i * step; k < (i + 1) * step; ++k) {
      if (clash[i].empty()) clash[i] = each[k];
    }
  }

  // One counter shared by every job of the batch, hence atomic; each analysis adds to it.
  std::atomic<std::uint64_t> bytes{0};
  front::Tally tally;
  const std::vector<frf::FileOutcome> outcomes = front::run_batch<frf::FileOutcome>(
      inputs, clash, f.batch_settings(&bytes),
      [&](std::size_t i) {
        if (!own.pairs) return frf::analyse(inputs[i], o, bytes);
        // The analysis index i counts pairs, so the reference is file 2i and the response is file
        // 2i+1, which is inputs[i].
        return frf::analyse_pair(c.files[2 * i], inputs[i], o, bytes);
      },
      tally);

  // The summary is written after the whole batch, one group of rows per analysis, in input order;
  // outcomes is indexed like inputs.
  front::write_summary(
      kProgram, c.summary, frf::summary_header(), inputs.size(),
      [&](std::size_t i) { return frf::summary_rows(inputs[i], outcomes[i]); }, tally);
  // The exit status comes from the tally: the tests expect 1 when any file fails.
  return front::run_status(kProgram, tally);
}
