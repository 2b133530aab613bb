/*
 * Implements the shared command line on one CLI11 App: the constructor declares the options a tool
 * takes, the tool adds its own through option() and flag(), and parse() runs CLI11, rewords its
 * errors, answers --help or --version, then turns the raw texts kept in columns_, scales_,
 * time_unit_, args_ and files_from_ into Common. begin() chains parse, the tool's finish step,
 * ResultFile::init and the -o folder, turning any UsageError into status 2 through report().
 * Writes to standard output keep the first failure's errno in file-scope state, so the one message
 * about it is printed at most once.
 */
#include "front.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cctype>
#include <thread>
#include <utility>

#include "excerpt.h"
#include "name_list.h"
#include "record.h"
#include "result_file.h"
#include "result_paths.h"
#include "wildcards.h"

namespace front {

// Throws rather than exits, so begin() or a tool's own catch chooses where the message is printed
// and which status is returned.
void usage(std::string text) { throw UsageError{std::move(text)}; }

namespace {

// Accepts only the whole text as one finite number: "1.5x" stops early and fails the ptr check,
// "1e999" fails with result_out_of_range, "inf" parses but fails isfinite; from_chars takes no
// leading blank or '+', and never reads a comma as a decimal point.
bool to_double(const std::string& text, double& v) {
  const char* const end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, v);
  return r.ec == std::errc() && r.ptr == end && std::isfinite(v);
}

// CLI11's messages in the tools' own words: "OPTION VALUE: reason".
std::string worded(const CLI::ParseError& e, const CLI::App& app) {
  // Each branch rewords one kind of CLI11 error; a message that matches none is returned as CLI11
  // wrote it.
  std::string text = e.what();
  if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
    // The only extras are options nobody knows: every other word is a file.
    for (const std::string& word : app.remaining()) {
      // The size check keeps a lone "-" (standard input as a name) from being taken for an option:
      // "-x" gives "unrecognized option '-x'".
      if (word.size() > 1 && word[0] == '-') return "unrecognized option '" + word + "'";
    }
    return "unexpected arguments";
  }
  if (dynamic_cast<const CLI::ValidationError*>(&e) != nullptr) {
    // "--rate: abc: not a number" -> "--rate abc: not a number"
    const std::size_t colon = text.find(": ");
    // Only the first ": " becomes a blank, so a reason holding its own colon keeps it.
    if (colon != std::string::npos) text.replace(colon, 2, " ");
    return text;
  }
  // These two are found by the message text, not by the error's type; the text before the match is
  // the option's name.
  const std::size_t at_most = text.find(": At Most 1 required but received");
  if (at_most != std::string::npos) return text.substr(0, at_most) + " is given more than once";
  const std::size_t missing = text.find(": 1 required");
  if (missing != std::string::npos) return text.substr(0, missing) + " needs a value";
  if (dynamic_cast<const CLI::ExcludesError*>(&e) != nullptr) {
    // "--q excludes --damping" -> "--q and --damping: give one of them"
    const std::size_t ex = text.find(" excludes ");
    if (ex != std::string::npos) {
      // ex + 10 skips " excludes ", which is 10 characters: "--q excludes --damping" has ex 3,
      // giving "--q" and "--damping".
      return text.substr(0, ex) + " and " + text.substr(ex + 10) + ": give one of them";
    }
  }
  return text;
}

}  // namespace

namespace {

// DMY or MDY, in any case, made the number of its record::DateOrder.
const CLI::Validator& date_order() {
  // Used as a transform, so on success s is rewritten to the enum's number and CLI11 stores that
  // number into date_order; "dmy" and "Dmy" both become kDMY's number, and kNone marks a refusal.
  // Built once and shared by every Front.
  static const CLI::Validator v(
      [](std::string& s) {
        std::string upper = s;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        const record::DateOrder order = upper == "DMY"   ? record::DateOrder::kDMY
                                        : upper == "MDY" ? record::DateOrder::kMDY
                                                         : record::DateOrder::kNone;
        if (order == record::DateOrder::kNone) return s + ": must be DMY (day first) or MDY";
        s = std::to_string(static_cast<unsigned>(order));
        return std::string();
      },
      "O");
  return v;
}

// The validator is held through a shared_ptr, so copies of a Check, including those returned from
// the statics below, all use one validator.
Check check_of(CLI::Validator v) { return Check(std::make_shared<const CLI::Validator>(std::move(v))); }

}  // namespace

// The validator may rewrite its argument; only this by-value copy is touched, never the caller's
// string.
std::string Check::operator()(std::string text) const { return (*v_)(text); }

Check finite_number() {
  // Made on the first call and returned as a copy afterwards; "NUMBER" is the description CLI11
  // keeps for the validator.
  static const Check v = check_of(CLI::Validator(
      [](std::string& s) {
        double d = 0;
        return to_double(s, d) ? std::string() : s + ": not a number";
      },
      "NUMBER"));
  return v;
}

Check positive() {
  static const Check v = check_of(CLI::Validator(
      [](std::string& s) {
        double d = 0;
        if (!to_double(s, d)) return s + ": not a number";
        return d > 0 ? std::string() : s + ": must be more than 0";
      },
      "POSITIVE"));
  return v;
}

// Half-open: "0" passes, "1" is refused with "1: must be at least 0 and less than 1".
Check fraction() {
  static const Check v = check_of(CLI::Validator(
      [](std::string& s) {
        double d = 0;
        if (!to_double(s, d)) return s + ": not a number";
        return d >= 0 && d < 1 ? std::string() : s + ": must be at least 0 and less than 1";
      },
      "RATIO"));
  return v;
}

// Both ends excluded: "0" and "1" are refused, "0.5" passes.
Check probability() {
  static const Check v = check_of(CLI::Validator(
      [](std::string& s) {
        double d = 0;
        if (!to_double(s, d)) return s + ": not a number";
        return d > 0 && d < 1 ? std::string() : s + ": must be more than 0 and less than 1";
      },
      "P"));
  return v;
}

// Not cached, since each call captures its own bounds; %g prints 0.5 and 100 as "0.5 to 100".
Check between(double low, double high) {
  return check_of(CLI::Validator(
      [low, high](std::string& s) {
        double d = 0;
        if (!to_double(s, d)) return s + ": not a number";
        if (d >= low && d <= high) return std::string();
        char range[64];
        std::snprintf(range, sizeof range, "%g to %g", low, high);
        return s + ": must be from " + range;
      },
      "X"));
}

// IsMember compares the text against names and refuses any other value with CLI11's own message.
Check one_of(std::vector<std::string> names) { return check_of(CLI::IsMember(std::move(names))); }

Opt& Opt::check(const Check& c) {
  o_->check(c.validator());
  return *this;
}

Opt& Opt::excludes(Opt other) {
  o_->excludes(other.o_);
  return *this;
}

// Without this a vector option takes the following words as values, so an input name after it
// would be swallowed.
Opt& Opt::one_value() {
  o_->allow_extra_args(false);
  return *this;
}

// One argument then holds the whole list: "--freqs 10,20,50" gives three values.
Opt& Opt::list(char delimiter) {
  o_->delimiter(delimiter)->allow_extra_args(false);
  return *this;
}

Opt& Opt::value_name(const std::string& name) {
  o_->type_name(name);
  return *this;
}

// count() grows with each time the option appears, so a repeated option counts as given too.
bool Opt::given() const { return o_->count() > 0; }

// Only the whole text, base 10, no sign; a value past unsigned long fails from_chars, and every
// refusal gives the same "from LOW to HIGH" message.
Check whole_number(unsigned long low, unsigned long high) {
  return check_of(CLI::Validator(
      [low, high](std::string& s) {
        unsigned long v = 0;
        const char* const end = s.data() + s.size();
        const auto r = std::from_chars(s.data(), end, v);
        if (r.ec == std::errc() && r.ptr == end && v >= low && v <= high) return std::string();
        return s + ": must be a whole number from " + std::to_string(low) + " to " +
               std::to_string(high);
      },
      "N"));
}

// Sections follow the order in which the constructor declares the options; the -h and --version
// lines close every help.
std::string help_of(unsigned takes) {
  std::string h;
  if (takes & (kChannelOptions | kReadOptions)) h += "Reading the records:\n";
  if (takes & kChannelOptions) {
    h += "  -c, --columns T,A... the time column, then the channels: numbers, ranges\n"
         "                       (2-4) or header names (default: column 1 the time,\n"
         "                       every other column a channel); with --rate, every\n"
         "                       column given is a channel\n"
         "  -r, --rate HZ        sample rate, for files without a time column; a time\n"
         "                       column of the default layout is then ignored\n"
         "      --scale [COL:]K  multiply every channel, or the channel COL, by K\n"
         "                       (repeatable)\n"
         "      --units NAME     the unit of every channel (default: from the header\n"
         "                       name, as in \"Accel X (g)\")\n";
  }
  if (takes & kReadOptions) {
    h += "      --time-unit U    unit of a numeric time column: s, ms, us, ns (default:\n"
         "                       the header's, as in \"Time (ms)\", else s)\n"
         "      --decimal-comma  0,52 is a number; semicolons and tabs separate fields,\n"
         "                       or blanks in a line that has neither\n"
         "      --skip-bad-lines skip (and count) lines that cannot be read\n"
         "      --date-order O   DMY or MDY: how a date 03/05/2024 in a time column\n"
         "                       reads (without it such a date is refused)\n";
  }
  h += "Files and runs:\n";
  if (takes & kOutFolder) {
    h += "  -o, --out DIR        write results into DIR (default: beside each input)\n";
  }
  if (takes & kSummary) {
    h += "      --summary FILE   also write one CSV row per file and channel to FILE\n";
  }
  if (takes & kInputs) {
    h += "      --files-from F   read more input names from F (- for standard input),\n"
         "                       one a line\n"
         "  -0, --null           with --files-from: names end with NUL, not a line end\n";
  }
  if (takes & kJobs) {
    h += "  -j, --jobs N         threads to work on (default: the processor's cores)\n";
  }
  if (takes & kQuiet) h += "  -q, --quiet          no summary lines\n";
  h += "  -h, --help           show this help and exit\n"
       "      --version        show the version and exit\n";
  return h;
}

const char* const kStatusHelp =
    "Exit status: 0 when every file was analysed, 1 when any file failed,\n"
    "2 for a usage error.\n";

std::string record_tool_closing_help() {
  std::string h =
      "\n"
      "Text files: numbers in columns separated by blanks, tabs, commas or\n"
      "semicolons; header lines and lines starting with # are skipped. Sound files\n"
      "(.wav, .flac, ...): the rate from the file, full-scale units.\n"
      "\n";
  h += kStatusHelp;
  if (!record::sound_supported()) {
    h += "\nThis build reads no sound files: it was made without the sound-file\nlibrary.\n";
  }
  return h;
}

// CLI11's own help flag is replaced by a plain flag so that parse() chooses the text (help_ or the
// generated one) and the status. Texts that need their own checks (columns, scales, time unit,
// inputs) land in raw members and reach common_ after parsing; the rest go straight into common_.
Front::Front(const char* program, std::string help, unsigned takes)
    : program_(program), help_(std::move(help)), takes_(takes),
      app_(std::make_unique<CLI::App>("", program)) {
  CLI::App& a = *app_;
  // Called without names, set_help_flag removes CLI11's built-in -h/--help.
  a.set_help_flag();
  a.add_flag("-h,--help", help_flag_, "show this help and exit");
  a.add_flag("--version", version_flag_, "show the version and exit");
  Common& c = common_;
  if (takes_ & kChannelOptions) {
    // expected(1) with the Throw policy: one --columns with one value; giving it twice is a usage
    // error.
    a.add_option("-c,--columns", columns_)->allow_extra_args(false)->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::Throw);
    a.add_option("-r,--rate", c.record.rate)->check(positive().validator());
    a.add_option("--scale", scales_)->allow_extra_args(false);
    a.add_option("--units", c.record.units);
  }
  if (takes_ & kReadOptions) {
    a.add_option("--time-unit", time_unit_,
                 "unit of a numeric time column: s, ms, us, ns (default: the header's, else s)")
        ->type_name("U");
    a.add_flag("--decimal-comma", c.record.decimal_comma,
               "0,52 is a number; semicolons and tabs separate fields, or blanks in a line that "
               "has neither");
    a.add_flag("--skip-bad-lines", c.record.skip_bad_lines,
               "skip (and count) lines that cannot be read");
    a.add_option("--date-order", c.record.date_order,
                 "DMY or MDY: how a date 03/05/2024 in a time column reads")
        ->transform(date_order())
        ->type_name("O");
  }
  if (takes_ & kOutFolder) a.add_option("-o,--out", c.out_dir);
  if (takes_ & kInputs) {
    a.add_option("--files-from", files_from_,
                 "read more input names from this file (- for standard input), one a line")
        ->type_name("F");
    a.add_flag("-0,--null", nul_, "with --files-from: names end with NUL, not a line end");
    a.add_option("FILE", args_, "input files")->type_name("");
  }
  if (takes_ & kSummary) {
    a.add_option("--summary", c.summary, "also write one CSV row per record to this file")
        ->type_name("FILE.csv");
  }
  if (takes_ & kQuiet) a.add_flag("-q,--quiet", c.quiet, "no summary lines");
  // -j 0 is refused here, so jobs stays 0 only when -j is absent, which threads() reads as one
  // thread a core.
  if (takes_ & kJobs) a.add_option("-j,--jobs", c.jobs)->check(whole_number(1, 256).validator());
}

Front::~Front() = default;

Opt Front::option(const std::string& names, std::string& target, const std::string& description) {
  return Opt(app_->add_option(names, target, description));
}
Opt Front::option(const std::string& names, double& target, const std::string& description) {
  return Opt(app_->add_option(names, target, description));
}
Opt Front::option(const std::string& names, unsigned& target, const std::string& description) {
  return Opt(app_->add_option(names, target, description));
}
Opt Front::option(const std::string& names, std::size_t& target, const std::string& description) {
  return Opt(app_->add_option(names, target, description));
}
Opt Front::option(const std::string& names, std::vector<std::string>& target,
                  const std::string& description) {
  return Opt(app_->add_option(names, target, description));
}
Opt Front::option(const std::string& names, std::vector<double>& target,
                  const std::string& description) {
  return Opt(app_->add_option(names, target, description));
}
Opt Front::flag(const std::string& names, bool& target, const std::string& description) {
  return Opt(app_->add_flag(names, target, description));
}

void Front::describe(const std::string& what, const std::string& inputs,
                     const std::string& footer) {
  app_->description(what);
  // Only a tool that takes kInputs has a FILE option whose description can be set.
  if (CLI::Option* files = app_->get_option_no_throw("FILE")) files->description(inputs);
  app_->footer(footer);
}

bool Front::given(const std::string& name) const {
  // get_option_no_throw returns null for a name never declared, which counts as not given.
  const CLI::Option* o = app_->get_option_no_throw(name);
  return o != nullptr && o->count() > 0;
}

// finish runs inside the same try as parse, so its UsageError is reported like a parsing error.
// The -o folder is made only after every check passed, so a usage error leaves no new folder.
std::optional<int> Front::begin(int argc, char** argv, const std::function<void()>& finish) {
  try {
    if (!parse(argc, argv)) return status();
    finish();
  } catch (const UsageError& e) {
    return report(e);
  }
  ResultFile::init();
  if (!make_out_folder(program_, common_.out_dir)) return 1;
  return std::nullopt;
}

BatchSettings Front::batch_settings(const std::atomic<std::uint64_t>* bytes) const {
  BatchSettings s;
  s.program = program_;
  // A tool without kJobs keeps BatchSettings' own threads value, whatever -j says.
  if ((takes_ & kJobs) != 0) s.threads = threads();
  s.quiet = common_.quiet;
  s.bytes = bytes;
  return s;
}

unsigned Front::threads() const {
  // hardware_concurrency may return 0 when it cannot tell, hence the max with 1.
  return common_.jobs != 0 ? common_.jobs : std::max(1u, std::thread::hardware_concurrency());
}

bool Front::parse(int argc, char** argv) {
  try {
    // Every CLI11 parse error, an unknown option, a failed check or a conflict, becomes one
    // UsageError through worded().
    app_->parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    usage(worded(e, *app_));
  }
  // --help wins when both --help and --version are given.
  if (help_flag_ || version_flag_) {
    const std::string text = !help_flag_   ? std::string(program_) + " " + QUARN_VERSION + "\n"
                             : help_.empty() ? app_->help()
                                             : help_;
    status_ = say(text) && stdout_ok(program_) ? 0 : 1;
    // When say failed, the && skipped stdout_ok; this call prints the message about standard
    // output.
    if (status_ != 0) stdout_ok(program_);
    return false;
  }
  // Record options are finished first because finish_inputs reads the parsed columns and rate.
  if (takes_ & (kChannelOptions | kReadOptions)) finish_record_options();
  if (takes_ & kInputs) finish_inputs();
  return true;
}

void Front::finish_record_options() {
  record::Options& r = common_.record;
  std::string reason;
  for (const std::string& c : columns_) {
    // reason holds what split_columns refused; the message names the option and the text given.
    if (!record::split_columns(c, r.columns, reason)) usage("--columns " + c + ": " + reason);
  }
  for (const std::string& s : scales_) {
    record::Scale scale;
    if (!record::parse_scale(s, scale, reason)) usage("--scale " + s + ": " + reason);
    r.scales.push_back(scale);
  }
  if (!time_unit_.empty() && !record::parse_time_unit(time_unit_, r.time_unit)) {
    usage("--time-unit " + time_unit_ + ": must be s, ms, us or ns");
  }
  // Records whether the unit came from the command line, apart from r.time_unit's default value.
  r.time_unit_given = !time_unit_.empty();
}

void Front::finish_inputs() {
  Common& c = common_;
  // -0 alone would change nothing, so it is refused rather than ignored.
  if (nul_ && files_from_.empty()) usage("-0 goes with --files-from");
  for (const std::string& a : args_) {
    // Command-line names come first, in their order, each expanded where it holds wildcards; names
    // from --files-from follow them.
    for (std::string& f : expand_wildcards(a)) c.files.push_back(std::move(f));
  }
  std::string reason;
  if (!files_from_.empty() && !read_name_list(files_from_, nul_, c.files, reason)) {
    usage("--files-from " + files_from_ + ": " + reason);
  }
  // kNoInputNeeded lets a tool run with no name at all; otherwise an empty list is a usage error.
  if (c.files.empty() && !(takes_ & kNoInputNeeded)) usage("no input file");
  if (takes_ & kChannelOptions) {
    // One column is a channel: without a time column, only a rate tells when
    // its samples were taken (a sound file has its own).
    bool text_input = false;
    // One text input is enough: inputs a.wav and b.txt with a single column and no --rate are
    // refused.
    for (const std::string& f : c.files) text_input = text_input || !record::is_sound_file(f);
    if (c.record.columns.size() == 1 && c.record.rate == 0 && text_input) {
      usage("--columns " + columns_.front() + ": a file without a time column needs --rate");
    }
  }
  // With kNoInputNeeded this check is skipped here; otherwise every input name counts as the run's
  // input.
  if (!(takes_ & kNoInputNeeded)) check_summary(c.files);
}

void Front::check_summary(const std::vector<std::string>& inputs) const {
  const std::string& summary = common_.summary;
  if (summary.empty()) return;
  // input_at matches by name or as the same file, and returns inputs.size() when nothing matches.
  const std::size_t i = results::input_at(inputs, summary);
  if (i < inputs.size()) usage("--summary " + summary + ": is the input " + inputs[i]);
}

int Front::report(const UsageError& e) const {
  // print_lines escapes control characters, so a file name holding a line end cannot split the
  // message.
  print_lines(stderr, std::string(program_) + ": " + e.text + "\n");
  std::fprintf(stderr, "Try '%s --help' for more information.\n", program_);
  return 2;
}

// Each piece between line feeds is escaped and ended with '\n': "a\nb" and "a\nb\n" both print two
// lines, and empty text prints nothing. The result goes out in one fwrite.
void print_lines(std::FILE* to, const std::string& text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    out += escaped(std::string_view(text).substr(at, end - at));
    out += '\n';
    at = end + 1;
  }
  std::fwrite(out.data(), 1, out.size(), to);
}

namespace {

// Why standard output could not be written: the first failure's reason.
int stdout_errno = 0;
// Set once the message about standard output is printed, so later calls to stdout_ok stay silent.
bool stdout_reported = false;

}  // namespace

bool flush_stdout() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  // Only the first failure's errno is kept; a failure that left errno 0 is recorded as EIO so that
  // stdout_errno is non-zero.
  if (stdout_errno == 0) stdout_errno = errno != 0 ? errno : EIO;
  return false;
}

bool say(const std::string& text) {
  // A short write is recorded before flushing, and the flush runs either way.
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  if (!written && stdout_errno == 0) stdout_errno = errno != 0 ? errno : EIO;
  return flush_stdout() && written;
}

bool stdout_ok(const char* program) {
  // True only when this flush succeeded and no earlier write or flush had failed.
  if (flush_stdout() && stdout_errno == 0) return true;
  if (!stdout_reported) {
    std::fprintf(stderr, "%s: standard output: cannot write: %s\n", program,
                 std::strerror(stdout_errno));
    stdout_reported = true;
  }
  return false;
}

int run_status(const char* program, const Tally& tally) {
  // Standard output is checked first, so a run whose output was lost ends with 1 whatever the
  // tally says.
  return stdout_ok(program) ? tally.status() : 1;
}

}  // namespace front
