/*
 * Holds the harness's file, text and expected-output helpers: file access by name in a scratch
 * directory, failure-message text, a line-bound wildcard matcher, and quarn's console dialogue and
 * spectrum files for the ramp. Each say function returns one message's exact bytes, and
 * ramp_analysis and ramp_dialogue join them in the order a run prints them, so a spacing change in
 * one helper changes every dialogue built from it. TempDir members turn a name into a path through
 * at() and then use the path-level helpers. Symbolic links are looked at as themselves, never
 * followed.
 */
#include "testutil.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testutil {

// An empty path means construction failed, so there is nothing to remove; errors go into ec so
// cleanup never throws from a destructor.
TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);  // does not follow symbolic links
}

// Any existing file is truncated; a failed open or write is reported as a non-fatal test failure,
// so the test goes on.
void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) ADD_FAILURE() << "cannot write " << path;
}

// A file that cannot be opened yields an empty string, which cannot be told apart from an empty
// file.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// A link is taken as itself, not as what it points to.
bool file_exists(const std::string& path) {
  // With an error code, symlink_status reports a failure as a status for which exists is false,
  // instead of throwing.
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
  write_file(at(name), bytes);
}

std::string TempDir::read(const std::string& name) const { return read_file(at(name)); }

bool TempDir::exists(const std::string& name) const { return file_exists(at(name)); }

// A symbolic link to a directory counts as not a directory here.
bool TempDir::is_dir(const std::string& name) const {
  std::error_code ec;
  return std::filesystem::is_directory(std::filesystem::symlink_status(at(name), ec));
}

// -1 covers every failure, a directory or a missing file alike.
long long TempDir::size(const std::string& name) const {
  std::error_code ec;
  const auto n = std::filesystem::file_size(at(name), ec);
  return ec ? -1 : static_cast<long long>(n);
}

// Sorting makes the result independent of directory order, so tests can compare it with a literal
// vector; the iterator throws if the directory cannot be opened.
std::vector<std::string> TempDir::list() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path_)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Example: a program that exited with 2 gives "status 2, signal 0", then its standard error after
// a line break.
std::string describe(const RunResult& r) {
  return "status " + std::to_string(r.status) + ", signal " + std::to_string(r.signal) +
         (r.timed_out ? ", timed out" : "") + "\nstderr:\n" + r.err;
}

// QUARN_EXE is the whole argument vector, so quarn gets no arguments beyond its name.
RunResult run_quarn(const std::string& dir, const std::string& input, int timeout_ms,
                    bool output_unread) {
  return run_program({QUARN_EXE}, dir, input, timeout_ms, output_unread);
}

// A line feed becomes \n followed by a real line break, so long dialogues stay readable; other
// bytes below 0x20 or from 0x7f up become two hex digits, so kAny shows as \x01 and 0xe9 as \xe9.
std::string visible(const std::string& s) {
  std::string v;
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\n') {
      v += "\\n\n";
    } else if (c == '\r') {
      v += "\\r";
    } else if (c == '\t') {
      v += "\\t";
    } else if (c < 0x20 || c >= 0x7f) {
      static const char hex[] = "0123456789abcdef";
      v += "\\x";
      v += hex[c >> 4];
      v += hex[c & 15];
    } else {
      v += ch;
    }
  }
  return v;
}

namespace {

// Backtracking match of t from i against p from j: at a wildcard it tries each end of the
// wildcard's run, shortest first, so a wildcard never crosses a line feed. Example: "a\x01c"
// against "abbc" tries k=1 and k=2, where 'b' differs from 'c', then k=3, where 'c' matches.
bool match_at(const std::string& t, std::size_t i, const std::string& p, std::size_t j) {
  while (j < p.size()) {
    if (p[j] == kAny[0]) {
      for (std::size_t k = i;; ++k) {
        if (match_at(t, k, p, j + 1)) return true;
        // The test follows the attempt, so the run may be empty or end right at a line feed or at
        // the end of the text.
        if (k == t.size() || t[k] == '\n') return false;
      }
    }
    if (i == t.size() || t[i] != p[j]) return false;
    ++i;
    ++j;
  }
  // Text left over after the pattern is a mismatch.
  return i == t.size();
}

}  // namespace

::testing::AssertionResult Matches(const std::string& text, const std::string& pattern) {
  // The reported byte comes from a plain index-by-index comparison, so it stops at the pattern's
  // first wildcard unless the text holds the same byte there.
  if (match_at(text, 0, pattern, 0)) return ::testing::AssertionSuccess();
  // Point at the first difference outside the wildcards.
  std::size_t i = 0;
  while (i < text.size() && i < pattern.size() && text[i] == pattern[i]) ++i;
  return ::testing::AssertionFailure()
         << "text differs from the expected dialogue near byte " << i << "\n--- actual:\n"
         << visible(text) << "\n--- expected (\\x01 = any field):\n"
         << visible(pattern);
}

namespace say {

// kAny is returned unpadded because its width is unknown, and longer text is never cut; pad("2.5",
// 9) gives six spaces and then 2.5.
std::string pad(const std::string& text, std::size_t width) {
  if (text == kAny) return text;  // a field the program spells its own way
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string banner() {
  return "\n  quarn - version 1.0, June 4, 2002 "
         "\n  by the quarn developers "
         "\n  questions and reports: see the README that comes with the program \n"
         "\n This program calculates the energy spectral density of  "
         "\n of a transient, random vibration signal. \n"
         "\n The input file must be time(sec) and amplitude(units) "
         "\n The format is free, but no header lines allowed.\n"
         "\n Please enter the input filename. \n";
}

std::string opened(const std::string& name) { return " File: " + name + " opened. \n"; }
std::string failed(const std::string& name) { return " Failed to open file: " + name + " \n"; }

// The order is the input file, then quarn.out, fft.out and psd.out.
std::string reports(const std::string& input) {
  return opened(input) + opened("quarn.out") + opened("fft.out") + opened("psd.out");
}

std::string reading() { return "\n\n reading time history "; }
std::string fscanf_error() { return "\n fscanf error "; }
std::string samples_used(long m) {
  return "\n\n  " + std::to_string(m) + " samples will be used for FFT\n";
}
std::string dt_error() { return "\n  dt error "; }

// Each number is right-aligned to a fixed width; with kRampSummary, dt "1" in width 10 becomes
// nine spaces and then 1.
std::string summary(const Summary& s) {
  return "\n samples= " + std::to_string(s.ns) + " " +
         "\n dt = " + pad(s.dt, 10) + " sec  sr= " + pad(s.sr, 12) + " samples/sec" +
         "\n\n time span= " + pad(s.tfirst, 12) + " sec to " + pad(s.tlast, 12) + " sec" +
         "\n\n  ave= " + pad(s.ave, 9) + " G    std dev = " + pad(s.sd, 9) +
         " G   rms= " + pad(s.rms, 9) + " G" +
         "\n kurtosis= " + pad(s.kurtosis, 9) +
         "\n" +
         "\n delta f= " + pad(s.df, 14) + " Hz";
}

std::string mean_prompt() { return "\n\n Mean removal? 1=yes 2=no \n"; }
std::string answered(bool removal) { return removal ? "\n\n mean removal" : "\n"; }

std::string reorder_line(long nm1, long md2, long ns) {
  return "\n nm1= " + std::to_string(nm1) + "  md2=" + std::to_string(md2) +
         "  ns=" + std::to_string(ns) + " ";
}

// Stage lines start at 2, so nstages of 1 or less gives only the header; the ramp's ctfourier(4,
// 2) adds the single line " i=2 / 2 ".
std::string ctfourier(long m, long nstages) {
  std::string s = "\n call function ctfourier \n m= " + std::to_string(m) +
                  "  nstages= " + std::to_string(nstages) + " \n\n";
  for (long i = 2; i <= nstages; ++i) {
    s += "\n i=" + std::to_string(i) + " / " + std::to_string(nstages) + " ";
  }
  return s;
}

std::string tf(const std::string& value) { return "\n\n  TF = " + pad(value, 12) + " sec\n"; }

std::string written() {
  return "\n\n Single-sided Energy Spectral Density written to:  quarn.out \n"
         "\n  Format: freq (Hz)  spectrum(units^2 sec/Hz) \n"
         "\n\n Single-sided, PSD written to:  psd.out \n"
         "\n  Format: freq (Hz)  magnitude(units^2/Hz) \n"
         "\n\n Single-sided, full-amplitude FFT magnitude output data written to:  fft.out \n"
         "\n  Format: freq (Hz)  magnitude(units) \n"
         "\n\n Please call the output files into your own plotting program.";
}

std::string closing() { return "\n Press any key to exit."; }

std::string input_unreadable() {
  return "\n The input file could not be opened for reading (it must be an existing, "
         "readable file): nothing was analysed. \n";
}
std::string output_uncreatable() {
  return "\n An output file could not be created in this directory: nothing was analysed. \n";
}
std::string name_too_long() {
  return "\n The file name is longer than 259 characters: nothing was opened. \n";
}
std::string unclosed_quote() {
  return "\n The file name has no closing quote on its line: nothing was opened. \n";
}
std::string input_is_output(const std::string& input, const std::string& output) {
  return "\n The input file " + input + " is the output file " + output +
         ": it would be overwritten. Nothing was opened; rename or move the input file. \n";
}
std::string not_written(const std::string& name) {
  return "\n Error: " + name + " could not be written completely; its contents are not valid. \n";
}

}  // namespace say

// Example: a 13-character field such as "0.000000e+000" gets two leading blanks in each column.
std::string line(const std::string& freq, const std::string& value) {
  return say::pad(freq, 15) + " " + say::pad(value, 15) + " \r\n";
}

// Four samples one second apart, with no header, as the banner requires.
const std::string kRamp = "0 1\n1 2\n2 3\n3 4\n";

// Fields in Summary order; mean 2.5, standard deviation sqrt(1.25) ≈ 1.118 and rms sqrt(7.5) ≈
// 2.739 follow from amplitudes 1 to 4.
const say::Summary kRampSummary = {4,     "1",     "1.000000e+000", "0",     "3",
                                   "2.5", "1.118", "2.739",         "56.64", "0.3333"};

// Only the answered line depends on removal; the other messages are the same either way.
std::string ramp_analysis(bool removal) {
  return say::reading() + say::samples_used(4) + say::summary(kRampSummary) +
         say::mean_prompt() + say::answered(removal) + say::reorder_line(3, 2, 4) +
         say::ctfourier(4, 2) + say::tf("4") + say::written() + say::closing();
}

std::string ramp_dialogue(const std::string& name, bool removal) {
  return say::banner() + say::reports(name) + ramp_analysis(removal);
}

// The bin-0 values without removal follow from the mean 2.5: 2.5 squared times 3 is 18.75, and
// times 4 is 75.
Spectra ramp_spectra(bool removal) {
  // The mean only lives in bin 0; the bin at 1/3 Hz is the same either way:
  // |X[1]| / 4 = sqrt(8) / 4, full amplitude sqrt(2), PSD 2 / 2 * 3, ESD 3 * 4.
  const std::string zero = "0.000000e+000";
  return {line(zero, removal ? zero : "2.500000e+000") + line("3.333333e-001", "1.414214e+000"),
          line(zero, removal ? zero : "1.875000e+001") + line("3.333333e-001", "3.000000e+000"),
          line(zero, removal ? zero : "7.500000e+001") + line("3.333333e-001", "1.200000e+001")};
}

// quarn.out holds the energy spectral density, matching what written() tells the user.
std::map<std::string, std::string> ramp_files(bool removal) {
  const Spectra s = ramp_spectra(removal);
  return {{"fft.out", s.fft}, {"psd.out", s.psd}, {"quarn.out", s.esd}};
}

}  // namespace testutil
