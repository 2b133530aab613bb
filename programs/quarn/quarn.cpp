// quarn: energy spectral density, power spectral density and FFT magnitude of
// a time history. The entry point and the driver of the console dialogue.

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "console.h"
#include "message.h"
#include "pages.h"
#include "reader.h"
#include "record_analysis.h"
#include "textfile.h"
#include "workspace.h"

namespace {

bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

enum class NameRead { kOk, kTooLong, kUnclosed };

// Keeps c in out when it fits (cap - 1 characters and a terminator), and
// records that the name did not fit otherwise.
void keep(char* out, std::size_t cap, std::size_t& n, bool& fits, int c) {
  if (n + 1 < cap) {
    out[n++] = static_cast<char>(c);
  } else {
    fits = false;
  }
}

// The file name answer. White space is skipped; a name that starts with a
// double quote runs to the next one, blanks included, the quotes not part of
// it (how file managers copy a path); any other name is a formatted string
// read, up to the next white space, which stays unread. Fills at most cap - 1
// characters and a terminator; a longer name is consumed whole all the same,
// so none of it answers a later prompt.
NameRead read_name(char* out, std::size_t cap) {
  int c = console_getc();
  while (c >= 0 && is_space(c)) c = console_getc();
  std::size_t n = 0;
  bool fits = true;
  if (c == '"') {
    c = console_getc();
    while (c >= 0 && c != '"' && c != '\n') {
      keep(out, cap, n, fits, c);
      c = console_getc();
    }
    out[n] = '\0';
    if (c != '"') return NameRead::kUnclosed;
    return fits ? NameRead::kOk : NameRead::kTooLong;
  }
  while (c >= 0 && !is_space(c)) {
    keep(out, cap, n, fits, c);
    c = console_getc();
  }
  if (c >= 0) console_ungetc(c);
  out[n] = '\0';
  return fits ? NameRead::kOk : NameRead::kTooLong;
}

// A formatted integer read: white space skipped, an optional sign, decimal
// digits. Leaves value as it was when no number can be read there.
void read_int(int& value) {
  int c = console_getc();
  while (c >= 0 && is_space(c)) c = console_getc();
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = console_getc();
  }
  if (c < '0' || c > '9') {
    if (c >= 0) console_ungetc(c);
    return;
  }
  long long v = 0;
  while (c >= '0' && c <= '9') {
    if (v < INT_MAX) v = v * 10 + (c - '0');  // saturates: never mistaken for 1
    c = console_getc();
  }
  if (c >= 0) console_ungetc(c);
  if (v > INT_MAX) v = INT_MAX;
  value = static_cast<int>(negative ? -v : v);
}

// An input of this size holds tens of thousands of records at least.
constexpr std::size_t kLongInput = std::size_t{1} << 20;

// The output name whose file the input name reaches (the same name, a
// symbolic link or a hard link to it), or null.
const char* input_is_an_output(const char* name) {
  for (int slot = kEsd; slot <= kPsd; ++slot) {
    if (same_file(name, kResultNames[slot])) return kResultNames[slot];
  }
  return nullptr;
}

enum class Opened { kAll, kRefused, kFailed };

// Why a result file could not be opened, on standard error: the report line
// of the dialogue only names it.
void explain_unopened(const char* name, int error) {
  if (error == ELOOP) {
    note("%s is a symbolic link: it is not followed, so that the file it leads to is not "
         "overwritten; remove the link or run in another directory.", name);
  } else if (error == EMLINK) {
    note("%s has a second name (a hard link): writing it would change the file of that name "
         "too; remove or rename it, or run in another directory.", name);
  } else {
    note("%s could not be created: %s.", name, std::strerror(error));
  }
}

Opened openfiles() {
  say("\n  quarn - version 1.0, June 4, 2002 ");
  say("\n  by the quarn developers ");
  say("\n  questions and reports: see the README that comes with the program \n");
  say("\n This program calculates the energy spectral density of  ");
  say("\n of a transient, random vibration signal. \n");
  say("\n The input file must be time(sec) and amplitude(units) ");
  say("\n The format is free, but no header lines allowed.\n");
  say("\n Please enter the input filename. \n");

  switch (read_name(ws.filenames[kInput], kNameSize)) {
    case NameRead::kOk:
      break;
    case NameRead::kTooLong:
      say("\n The file name is longer than %ld characters: nothing was opened. \n",
          static_cast<long>(kNameSize - 1));
      return Opened::kRefused;
    case NameRead::kUnclosed:
      say("\n The file name has no closing quote on its line: nothing was opened. \n");
      return Opened::kRefused;
  }
  // The outputs are created before the input is read: when the input is one
  // of them, creating them would destroy it, so refuse before touching any.
  if (const char* same = input_is_an_output(ws.filenames[kInput])) {
    say("\n The input file %s is the output file %s: it would be overwritten. "
        "Nothing was opened; rename or move the input file. \n",
        ws.filenames[kInput], same);
    return Opened::kRefused;
  }

  const bool input_ok = ws.input.open(ws.filenames[kInput]);
  bool outputs_ok = true;
  for (int slot = kEsd; slot <= kPsd; ++slot) {
    std::strcpy(ws.filenames[slot], kResultNames[slot]);
    outputs_ok = ws.files[slot].open(ws.filenames[slot]) && outputs_ok;
  }

  say(input_ok ? " File: %s opened. \n" : " Failed to open file: %s \n", ws.filenames[kInput]);
  for (int slot = kEsd; slot <= kPsd; ++slot) {
    say(ws.files[slot].is_open() ? " File: %s opened. \n" : " Failed to open file: %s \n",
        ws.filenames[slot]);
  }
  for (int slot = kEsd; slot <= kPsd; ++slot) {
    if (!ws.files[slot].is_open()) explain_unopened(ws.filenames[slot], ws.files[slot].error());
  }
  if (!input_ok) {
    say("\n The input file could not be opened for reading (it must be an existing, "
        "readable file): nothing was analysed. \n");
    return Opened::kFailed;
  }
  if (!outputs_ok) {
    say("\n An output file could not be created in this directory: nothing was analysed. \n");
    return Opened::kFailed;
  }
  return Opened::kAll;
}

// Writes out and closes the three result files; names each one that failed.
bool close_outputs() {
  bool ok = true;
  for (int slot = kEsd; slot <= kPsd; ++slot) {
    if (!ws.files[slot].close()) {
      say("\n Error: %s could not be written completely; its contents are not valid. \n",
          ws.filenames[slot]);
      note("%s could not be written completely (%s): its contents are not valid.",
           ws.filenames[slot], std::strerror(ws.files[slot].error()));
      ok = false;
    }
  }
  return ok;
}

int end_of_run(int status) {
  say("\n Press any key to exit.");
  console_flush();
  console_wait_key();
  // The dialogue is the record of the run: a run whose dialogue was lost
  // is a failure, even when its result files are whole.
  if (console_output_failed()) {
    note(status == 0 ? "standard output could not be written: the dialogue is incomplete, "
                       "but the three result files are complete."
                     : "standard output could not be written: the dialogue is incomplete.");
    return -1;
  }
  return status;
}

constexpr const char kHelp[] =
    "Usage: quarn [--help | --version]\n"
    "The energy spectral density, power spectral density and FFT magnitude of one\n"
    "vibration time history: a text file of pairs of time (s) and amplitude.\n"
    "\n"
    "quarn asks two questions on standard input:\n"
    "  the input file name  in double quotes when it holds blanks: \"my shock.txt\"\n"
    "  Mean removal?        1 removes the mean; any other answer keeps it\n"
    "For example: printf 'shock.txt\\n1\\n' | quarn\n"
    "\n"
    "It writes three files in the working directory, replacing any of that name:\n"
    "  quarn.out  energy spectral density (units^2 sec/Hz)\n"
    "  fft.out    FFT magnitude (units)\n"
    "  psd.out    power spectral density (units^2/Hz)\n"
    "The dialogue on standard output is fixed, byte for byte; notes on what was\n"
    "read go to standard error.\n"
    "\n"
    "Exit status: 0 when the three files are complete, 255 otherwise.\n"
    "\n"
    "  --help     print this help and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "Manual: man quarn, or README.md beside the program.\n";

constexpr const char kVersion[] = "quarn " QUARN_VERSION "\n";

// Prints an informational text on standard output; 0, or 1 when standard
// output could not take it.
int print_info(const char* text) {
  const bool ok = std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0;
  if (ok) return 0;
  std::fputs("quarn: standard output could not be written.\n", stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  console_init();
#ifdef SIGXFSZ
  // A result file that reaches the file-size limit (ulimit -f) must fail its
  // write and be named as incomplete, not end the run without a word.
  std::signal(SIGXFSZ, SIG_IGN);
#endif

  // The two informational options: they open no file and start no dialogue.
  // Any other argument is ignored, as it always was.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) return print_info(kHelp);
  }
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) return print_info(kVersion);
  }

  // The sample and work arrays start clear: they are static, zero-initialised
  // storage, and a process makes one run. Writing zeros over them again
  // would only fault in 3 MB of fresh pages, which costs a short run most of
  // its time.

  const Opened opened = openfiles();
  if (opened != Opened::kAll) {
    ws.input.close();
    for (int slot = kEsd; slot <= kPsd; ++slot) ws.files[slot].close();
    return end_of_run(-1);
  }

  // A long record will touch the whole workspace: have it mapped in one
  // request instead of a page fault at a time (a few per cent of the run).
  // A short one touches little of it, and is left to map what it touches.
  if (ws.input.size() >= kLongInput) prefault(&ws, sizeof ws);

  readdata();

  say("\n");
  say("\n Mean removal? 1=yes 2=no \n");
  read_int(ws.choice);
  say("\n");
  analyse_record();

  // The result files are written out and closed before the closing prompt, so
  // that they are complete while the program waits and a failure can be told.
  const bool written = close_outputs();
  // Fewer than two kept samples: no spectrum was computed, and a script must
  // be able to tell that from a complete run.
  const bool analysed = ws.ns >= 2;
  return end_of_run(written && analysed ? 0 : -1);
}
