#include "testutil.h"

#include "console.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testutil {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                     "/quarn-test-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    return;
  }
  path_ = buf.data();
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);  // does not follow symbolic links
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) ADD_FAILURE() << "cannot write " << path;
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool file_exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
  write_file(at(name), bytes);
}

std::string TempDir::read(const std::string& name) const { return read_file(at(name)); }

bool TempDir::exists(const std::string& name) const { return file_exists(at(name)); }

bool TempDir::is_dir(const std::string& name) const {
  struct stat st;
  return lstat(at(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

long long TempDir::size(const std::string& name) const {
  struct stat st;
  if (stat(at(name).c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

std::vector<std::string> TempDir::list() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path_)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

using Clock = std::chrono::steady_clock;

int ms_left(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

void decode(int wstatus, RunResult& r) {
  if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) r.signal = WTERMSIG(wstatus);
}

}  // namespace

std::string describe(const RunResult& r) {
  return "status " + std::to_string(r.status) + ", signal " + std::to_string(r.signal) +
         (r.timed_out ? ", timed out" : "") + "\nstderr:\n" + r.err;
}

std::string console_of(const std::function<void()>& f) {
  console_flush();
  std::fflush(stdout);
  std::FILE* caught = std::tmpfile();
  if (caught == nullptr) {
    ADD_FAILURE() << "no temporary file for the console";
    return {};
  }
  const int saved = dup(STDOUT_FILENO);
  dup2(fileno(caught), STDOUT_FILENO);
  f();
  console_flush();
  dup2(saved, STDOUT_FILENO);
  ::close(saved);
  std::string said;
  std::rewind(caught);
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, caught)) > 0) said.append(buf, n);
  std::fclose(caught);
  return said;
}

RunResult run_program(const std::vector<std::string>& argv, const std::string& dir,
                      const std::string& input, int timeout_ms, bool output_unread) {
  RunResult r;
  // Standard input is an unnamed file: no writer to keep alive, a real end.
  const int in_fd = memfd_create("test-stdin", MFD_CLOEXEC);
  int out_pipe[2];
  int err_pipe[2];
  if (in_fd < 0 || pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "cannot set up the run: " << std::strerror(errno);
    return r;
  }
  for (std::size_t done = 0; done < input.size();) {
    const ssize_t put = ::write(in_fd, input.data() + done, input.size() - done);
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  lseek(in_fd, 0, SEEK_SET);
  if (output_unread) {
    // Nobody will ever read standard output: every write to it fails (EPIPE).
    ::close(out_pipe[0]);
    out_pipe[0] = -1;
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    // A new session and no terminal: opening /dev/tty fails in the program.
    setsid();
    if (chdir(dir.c_str()) != 0) _exit(126);
    dup2(in_fd, STDIN_FILENO);
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    execvp(args[0], args.data());
    _exit(127);
  }
  ::close(in_fd);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    if (out_pipe[0] >= 0) ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    return r;
  }

  // Output is read as it comes until the program has ended and its pipes are
  // drained; a helper it left running (a browser's) may hold them open, so
  // the end of the program, not of the pipes, ends the run.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  bool ended = false;
  int wstatus = 0;
  for (;;) {
    if (!ended && waitpid(pid, &wstatus, WNOHANG) == pid) {
      ended = true;
      decode(wstatus, r);
    }
    const int left = ms_left(deadline);
    if (left == 0 && !ended) {
      kill(-pid, SIGKILL);  // the session's whole process group
      waitpid(pid, &wstatus, 0);
      r.timed_out = true;
      break;
    }
    const int n = poll(fds, 2, ended ? 0 : (left < 20 ? left : 20));
    if (n < 0 && errno == EINTR) continue;
    bool got_any = false;
    for (int i = 0; i < 2 && n > 0; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[1 << 16];
      const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(got));
        got_any = true;
      } else if (got == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
    if (fds[0].fd < 0 && fds[1].fd < 0 && !ended) {
      // Both pipes closed: wait for the end itself, within the time left.
      continue;
    }
    if (ended && !got_any) break;  // ended, and nothing more is waiting
  }
  for (auto& f : fds) {
    if (f.fd >= 0) ::close(f.fd);
  }
  return r;
}

RunResult run_quarn(const std::string& dir, const std::string& input, int timeout_ms,
                    bool output_unread) {
  return run_program({QUARN_EXE}, dir, input, timeout_ms, output_unread);
}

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

bool match_at(const std::string& t, std::size_t i, const std::string& p, std::size_t j) {
  while (j < p.size()) {
    if (p[j] == kAny[0]) {
      for (std::size_t k = i;; ++k) {
        if (match_at(t, k, p, j + 1)) return true;
        if (k == t.size() || t[k] == '\n') return false;
      }
    }
    if (i == t.size() || t[i] != p[j]) return false;
    ++i;
    ++j;
  }
  return i == t.size();
}

}  // namespace

::testing::AssertionResult Matches(const std::string& text, const std::string& pattern) {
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

std::string reports(const std::string& input) {
  return opened(input) + opened("quarn.out") + opened("fft.out") + opened("psd.out");
}

std::string reading() { return "\n\n reading time history "; }
std::string fscanf_error() { return "\n fscanf error "; }
std::string samples_used(long m) {
  return "\n\n  " + std::to_string(m) + " samples will be used for FFT\n";
}
std::string dt_error() { return "\n  dt error "; }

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
std::string input_is_output(const std::string& input, const std::string& output) {
  return "\n The input file " + input + " is the output file " + output +
         ": it would be overwritten. Nothing was opened; rename or move the input file. \n";
}
std::string not_written(const std::string& name) {
  return "\n Error: " + name + " could not be written completely; its contents are not valid. \n";
}

}  // namespace say

std::string line(const std::string& freq, const std::string& value) {
  return say::pad(freq, 15) + " " + say::pad(value, 15) + " \r\n";
}

const std::string kRamp = "0 1\n1 2\n2 3\n3 4\n";

const say::Summary kRampSummary = {4,     "1",     "1.000000e+000", "0",     "3",
                                   "2.5", "1.118", "2.739",         "56.64", "0.3333"};

std::string ramp_analysis(bool removal) {
  return say::reading() + say::samples_used(4) + say::summary(kRampSummary) +
         say::mean_prompt() + say::answered(removal) + say::reorder_line(3, 2, 4) +
         say::ctfourier(4, 2) + say::tf("4") + say::written() + say::closing();
}

std::string ramp_dialogue(const std::string& name, bool removal) {
  return say::banner() + say::reports(name) + ramp_analysis(removal);
}

Spectra ramp_spectra(bool removal) {
  // The mean only lives in bin 0; the bin at 1/3 Hz is the same either way:
  // |X[1]| / 4 = sqrt(8) / 4, full amplitude sqrt(2), PSD 2 / 2 * 3, ESD 3 * 4.
  const std::string zero = "0.000000e+000";
  return {line(zero, removal ? zero : "2.500000e+000") + line("3.333333e-001", "1.414214e+000"),
          line(zero, removal ? zero : "1.875000e+001") + line("3.333333e-001", "3.000000e+000"),
          line(zero, removal ? zero : "7.500000e+001") + line("3.333333e-001", "1.200000e+001")};
}

std::map<std::string, std::string> ramp_files(bool removal) {
  const Spectra s = ramp_spectra(removal);
  return {{"fft.out", s.fft}, {"psd.out", s.psd}, {"quarn.out", s.esd}};
}

}  // namespace testutil
