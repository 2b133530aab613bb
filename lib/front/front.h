// The command-line front of every tool: the options they share, declared once
// with their checks, the usage error and its status, --help and --version,
// and the input names (wildcards, --files-from). Each tool adds its own
// options (option.h) between the constructor and parse(); no other file sees
// the command-line library.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch.h"
#include "option.h"
#include "record.h"

namespace CLI {
class App;
}  // namespace CLI

namespace front {

// A command line that cannot be run: status 2, the text on standard error
// with a pointer to --help.
struct UsageError {
  std::string text;
};
[[noreturn]] void usage(std::string text);


// What a tool shares with the others, filled by parse().
struct Common {
  record::Options record;         // -c, -r, --scale, --units, --time-unit, ...
  std::string out_dir;            // -o: empty, beside each input
  std::vector<std::string> files; // the inputs, wildcards expanded, lists read
  std::string summary;            // --summary FILE.csv
  unsigned jobs = 0;              // -j: 0, the processor's cores
  bool quiet = false;             // -q
};

// Which of the shared options a tool takes.
enum Takes : unsigned {
  kChannelOptions = 1,  // -c, -r, --scale, --units
  kOutFolder = 2,      // -o DIR
  kInputs = 4,         // FILE..., --files-from, -0
  kSummary = 8,        // --summary FILE.csv
  kQuiet = 16,         // -q
  kJobs = 32,          // -j
  kNoInputNeeded = 64, // with kInputs: a run may name no input
  kReadOptions = 128,  // --time-unit, --decimal-comma, --skip-bad-lines: how text is read
  kRecordOptions = kChannelOptions | kReadOptions,
};

// The lines of --help for the shared options a tool takes, in one place for
// every tool.
std::string help_of(unsigned takes);
// The closing lines of every tool's --help: the exit status.
extern const char* const kStatusHelp;
// The closing lines of a tool that reads records: what a text or sound file
// holds, the exit status, and a note when this build reads no sound files.
std::string record_tool_closing_help();

class Front {
 public:
  // program: the name in messages; help: the text of --help, or empty for
  // the one made from the options' descriptions.
  Front(const char* program, std::string help, unsigned takes);
  ~Front();
  Front(const Front&) = delete;
  Front& operator=(const Front&) = delete;

  // A tool's own option, typed by its target; names as "-o,--output";
  // description: its line in a help made from the options (quarn-plot's).
  Opt option(const std::string& names, std::string& target, const std::string& description = "");
  Opt option(const std::string& names, double& target, const std::string& description = "");
  Opt option(const std::string& names, unsigned& target, const std::string& description = "");
  Opt option(const std::string& names, std::size_t& target, const std::string& description = "");
  Opt option(const std::string& names, std::vector<std::string>& target,
             const std::string& description = "");
  Opt option(const std::string& names, std::vector<double>& target,
             const std::string& description = "");
  Opt flag(const std::string& names, bool& target, const std::string& description = "");
  // For a help made from the options: what the tool does, what its inputs
  // are, and the text after the options.
  void describe(const std::string& what, const std::string& inputs, const std::string& footer);
  Common& common() { return common_; }
  const Common& common() const { return common_; }
  const char* program() const { return program_; }
  // Said after --help (a build without a library, ...).
  void add_help_note(std::string note) { help_ += note; }

  // Parses the command line. False when --help or --version was answered
  // (status() is then the exit status); throws UsageError.
  bool parse(int argc, char** argv);
  int status() const { return status_; }

  // The start of every tool's run: parses the command line, gives the
  // options their meaning through finish (which throws UsageError), readies
  // the results' clean-up on a signal and makes the -o folder. Empty when
  // the run goes on; else its exit status (--help or --version answered, a
  // usage error, a folder that cannot be made).
  std::optional<int> begin(int argc, char** argv, const std::function<void()>& finish);

  // A batch's settings from the shared options: -j (one file at a time for a
  // tool that does not take it), -q; bytes, when not null, grows as the
  // inputs are read.
  BatchSettings batch_settings(const std::atomic<std::uint64_t>* bytes = nullptr) const;
  // The threads of -j: its number, else one a core of the processor.
  unsigned threads() const;

  // Refuses a --summary that is one of `inputs` (the run's own inputs: by
  // default every input name); throws UsageError.
  void check_summary(const std::vector<std::string>& inputs) const;

  // Whether option `name` was given.
  bool given(const std::string& name) const;

  // The usage error's text on standard error; returns 2.
  int report(const UsageError& e) const;

 private:
  void finish_record_options();
  void finish_inputs();

  const char* program_;
  std::string help_;
  unsigned takes_;
  Common common_;
  int status_ = 0;
  std::unique_ptr<CLI::App> app_;
  // The texts as given, checked after parsing.
  std::vector<std::string> columns_, scales_, args_;
  std::string time_unit_, files_from_;
  bool help_flag_ = false, version_flag_ = false, nul_ = false;
};

// Writes text to standard output and flushes it; false when it could not be
// written.
bool say(const std::string& text);

// Writes text, line by line, with each line's control characters escaped
// (names of files may hold any byte but the separator): the one way every
// tool shows a name.
void print_lines(std::FILE* to, const std::string& text);

// Flushes standard output; false when it could not be written (the reason is
// kept for stdout_ok).
bool flush_stdout();

// Standard output written out at the end of a run: false, with a message on
// standard error (once), when any of it could not be written.
bool stdout_ok(const char* program);

// A batch run's exit status: the tally's, or 1 when standard output could not
// be written.
int run_status(const char* program, const Tally& tally);

}  // namespace front
