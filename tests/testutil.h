// Test harness of quarn and quarn-plot: scratch directories, runs of a
// built executable in one with given bytes on standard input and no
// controlling terminal, the console caught, the console dialogue as quarn
// writes it, and the small ramp record with its expected results.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "workspace.h"

namespace testutil {

// Whole files by path: the bytes written (a failure is reported), the bytes
// read (empty when the file cannot be read), whether anything is there.
void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

// A fresh directory under $TMPDIR (or /tmp), removed with all it holds when
// the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The full path of a name relative to the directory.
  std::string at(const std::string& name) const { return path_ + "/" + name; }

  void write(const std::string& name, const std::string& bytes) const;
  // The file's bytes; empty when it cannot be read.
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  bool is_dir(const std::string& name) const;
  // Size in bytes, or -1 when there is no such file.
  long long size(const std::string& name) const;
  // The names directly in the directory, sorted.
  std::vector<std::string> list() const;

 private:
  std::string path_;
};

struct RunResult {
  std::string out;         // everything written to standard output
  std::string err;         // everything written to standard error
  int status = -1;         // exit status when the program exited
  int signal = 0;          // the signal that ended it, 0 when it exited
  bool timed_out = false;  // killed because it did not end in time
};

// Runs argv (argv[0] looked up in PATH when it has no slash) with `dir` as
// its working directory and `input` on its standard input (a file, so its
// end is a true end of input), in a new session with no controlling
// terminal, so quarn's closing key wait ends at once. A run that outlives
// `timeout_ms` is killed, with its whole session, and marked timed_out.
// With output_unread, standard output is a pipe whose reading end is already
// closed, as when the program's output is piped into a command that has quit.
RunResult run_program(const std::vector<std::string>& argv, const std::string& dir,
                      const std::string& input, int timeout_ms = 10000,
                      bool output_unread = false);

// run_program for the built quarn.
RunResult run_quarn(const std::string& dir, const std::string& input, int timeout_ms = 10000,
                    bool output_unread = false);

// How a run ended, with its standard error, for failure messages.
std::string describe(const RunResult& r);

// Runs f with standard output caught, and returns what it printed there
// (the analysis routines' console messages).
std::string console_of(const std::function<void()>& f);

// Text with its control characters made visible, for failure messages.
std::string visible(const std::string& s);

// Success when `text` equals `pattern`, where each kAny in the pattern stands
// for any run of characters other than a line feed: for the few fields whose
// spelling the program chooses for itself (a g-style infinity).
inline const std::string kAny = "\x01";
::testing::AssertionResult Matches(const std::string& text, const std::string& pattern);

// The console dialogue, message by message, as the program writes it.
// Numbers are given as the text the conversion must produce (written by hand,
// never by the host's printf); the helpers only pad them to their field.
namespace say {

// Right-aligned in `width` characters, never cut.
std::string pad(const std::string& text, std::size_t width);

std::string banner();  // the eight messages, up to the file name prompt
std::string opened(const std::string& name);
std::string failed(const std::string& name);
// The four report lines of a run whose files all opened.
std::string reports(const std::string& input);

std::string reading();  // "\n\n reading time history "
std::string fscanf_error();
std::string samples_used(long m);
std::string dt_error();

// The statistics summary; every number as its bare text, unpadded.
struct Summary {
  long ns;
  std::string dt, sr, tfirst, tlast, ave, sd, rms, kurtosis, df;
};
std::string summary(const Summary& s);

std::string mean_prompt();              // "\n" and the question
std::string answered(bool removal);     // "\n" and, on yes, the removal line
std::string reorder_line(long nm1, long md2, long ns);
// "call function ctfourier", the header and the stage lines 2 .. nstages.
std::string ctfourier(long m, long nstages);
std::string tf(const std::string& value);
std::string written();  // the seven messages that name the files
std::string closing();  // "\n Press any key to exit."

// The driver's refusals.
std::string input_unreadable();
std::string output_uncreatable();
std::string name_too_long();
std::string unclosed_quote();
std::string input_is_output(const std::string& input, const std::string& output);
std::string not_written(const std::string& name);

}  // namespace say

// One line of a spectrum file: two e-style fields of 15, blanks, CR LF.
std::string line(const std::string& freq, const std::string& value);

// The ramp: times 0, 1, 2, 3 with amplitudes 1, 2, 3, 4; transform 10,
// -2+2i, -2, -2-2i. Its results worked by hand: df = 1/3 Hz, TF = 4 s.
extern const std::string kRamp;
extern const say::Summary kRampSummary;
// The dialogue of a run of the ramp from the first reading message to the end.
std::string ramp_analysis(bool removal);
// The whole dialogue of a run of the ramp typed as `name`.
std::string ramp_dialogue(const std::string& name, bool removal);
struct Spectra {
  std::string fft, psd, esd;
};
Spectra ramp_spectra(bool removal);
// The same three files by name.
std::map<std::string, std::string> ramp_files(bool removal);

}  // namespace testutil
