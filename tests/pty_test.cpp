// The program on a real terminal: prompts on screen before each wait, the
// closing key wait, raw and unechoed, with the terminal's mode given back on
// every way out, and no wait when the prompt went elsewhere.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "testutil.h"

namespace {

using testutil::TempDir;
using testutil::visible;
using Clock = std::chrono::steady_clock;

using testutil::kRamp;
constexpr int kWaitMs = 5000;

// The program started on a new pseudo-terminal in its own session, with the
// terminal as its standard input and output and as its controlling terminal.
class PtyRun {
 public:
  // With `report_leftover`, a small parent in the terminal's session runs
  // the program and, once it has ended, writes out whatever typed input it
  // left unread ("left over: [...]"), as a shell would then receive it; it
  // exits with the program's status.
  // With `stdout_to`, standard output goes to that file instead (the
  // terminal stays the standard input, standard error and controlling
  // terminal).
  explicit PtyRun(const std::string& dir, bool report_leftover = false,
                  const std::string& stdout_to = "") {
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      if (!stdout_to.empty()) {
        const int fd = ::open(stdout_to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(125);
        ::close(fd);
      }
      if (report_leftover) leftover_reporter();
      execl(QUARN_EXE, "quarn", static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid_ < 0) ADD_FAILURE() << "forkpty: " << std::strerror(errno);
    if (pid_ > 0) tcgetattr(master_, &original_);
  }

  ~PtyRun() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }

  // Reads the screen until `text` shows up behind what earlier waits found.
  bool wait_for(const std::string& text, int timeout_ms = kWaitMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      const std::size_t at = screen_.find(text, seen_);
      if (at != std::string::npos) {
        seen_ = at + text.size();
        return true;
      }
      if (!read_some(deadline)) return false;
    }
  }

  // Polls until the terminal has left canonical mode: the key wait has begun.
  bool wait_raw(int timeout_ms = kWaitMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < deadline) {
      struct termios t;
      if (tcgetattr(master_, &t) == 0 && (t.c_lflag & ICANON) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  void type(const std::string& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }

  bool running() {
    if (reaped_) return false;
    int st = 0;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
      reaped_ = true;
      status_ = st;
      return false;
    }
    return true;
  }

  // Reads the rest of the screen and waits for the end; returns the wait
  // status, or -1 when the program did not end in time.
  int finish(int timeout_ms = kWaitMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (read_some(deadline)) {
    }
    while (running()) {
      if (Clock::now() >= deadline) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return status_;
  }

  const std::string& screen() const { return screen_; }
  // What came on screen after the last text that wait_for found.
  std::string rest() const { return screen_.substr(seen_); }
  pid_t pid() const { return pid_; }
  int master() const { return master_; }
  const struct termios& original() const { return original_; }

 private:
  // Reads what the screen has now; false at the end of output or at the
  // deadline.
  bool read_some(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - Clock::now()).count();
    if (left <= 0) return false;
    struct pollfd p = {master_, POLLIN, 0};
    const int n = poll(&p, 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) return false;
    char buf[4096];
    const ssize_t got = ::read(master_, buf, sizeof buf);
    if (got > 0) {
      screen_.append(buf, static_cast<std::size_t>(got));
      return true;
    }
    return got < 0 && errno == EINTR;  // EIO: every slave side has closed
  }

  [[noreturn]] static void leftover_reporter() {
    const pid_t child = fork();
    if (child == 0) {
      execl(QUARN_EXE, "quarn", static_cast<char*>(nullptr));
      _exit(127);
    }
    int st = 0;
    waitpid(child, &st, 0);
    struct termios t;
    tcgetattr(STDIN_FILENO, &t);
    t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 2;  // tenths of a second
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
    std::string left = "\nleft over: [";  // the terminal adds the CR
    char buf[64];
    ssize_t got;
    while ((got = ::read(STDIN_FILENO, buf, sizeof buf)) > 0) {
      left += visible(std::string(buf, static_cast<std::size_t>(got)));
    }
    left += "]\n";
    (void)!::write(STDOUT_FILENO, left.data(), left.size());
    _exit(WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st));
  }

  int master_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  std::string screen_;
  std::size_t seen_ = 0;
  struct termios original_ {};
};

// Runs the dialogue up to the key wait with the terminal in raw mode.
void reach_key_wait(PtyRun& p) {
  ASSERT_TRUE(p.wait_for("Please enter the input filename.")) << visible(p.screen());
  EXPECT_TRUE(p.running());
  p.type("in.txt\n");
  ASSERT_TRUE(p.wait_for("Mean removal? 1=yes 2=no")) << visible(p.screen());
  EXPECT_TRUE(p.running());
  p.type("2\n");
  ASSERT_TRUE(p.wait_for("Press any key to exit.")) << visible(p.screen());
  ASSERT_TRUE(p.wait_raw()) << "the key wait never put the terminal in raw mode";
}

void expect_files(const TempDir& dir) {
  EXPECT_EQ(visible(dir.read("fft.out")), visible(testutil::ramp_spectra(false).fft));
  EXPECT_EQ(visible(dir.read("psd.out")), visible(testutil::ramp_spectra(false).psd));
  EXPECT_EQ(visible(dir.read("quarn.out")), visible(testutil::ramp_spectra(false).esd));
}

TEST(PtyDialogue, PromptsShowBeforeEachWait) {
  TempDir dir;
  dir.write("in.txt", kRamp);
  PtyRun p(dir.path());
  ASSERT_NO_FATAL_FAILURE(reach_key_wait(p));
  // The closing prompt is the last thing on screen, cursor behind it, and
  // the program really waits there.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(p.running());
  EXPECT_EQ(visible(p.rest()), "");
  p.type("x");
  const int st = p.finish();
  ASSERT_TRUE(WIFEXITED(st)) << "wait status " << st;
  EXPECT_EQ(WEXITSTATUS(st), 0);
  // Nothing echoed; the prompt's line ends, so the shell's starts afresh.
  EXPECT_EQ(visible(p.rest()), visible("\r\n"))
      << "the key was echoed or something else followed the prompt";
  expect_files(dir);
}

TEST(PtyKeyWait, AnyKeyEndsTheRun) {
  struct Case {
    const char* what;
    const char* keys;
  };
  const Case kCases[] = {
      {"a letter and more typed text", "qwerty"},
      {"Enter", "\r"},
      {"Ctrl+C is a key, not a signal", "\x03"},
      {"Ctrl+\\ is a key, not a signal", "\x1c"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("in.txt", kRamp);
    PtyRun p(dir.path());
    ASSERT_NO_FATAL_FAILURE(reach_key_wait(p));
    p.type(c.keys);
    const int st = p.finish();
    ASSERT_TRUE(WIFEXITED(st)) << "wait status " << st;
    EXPECT_EQ(WEXITSTATUS(st), 0);
    EXPECT_EQ(visible(p.rest()), visible("\r\n")) << "typed text was echoed";
    expect_files(dir);
    // The terminal is back in its own mode.
    struct termios t;
    if (tcgetattr(p.master(), &t) == 0) {
      EXPECT_EQ(t.c_lflag, p.original().c_lflag);
      EXPECT_EQ(t.c_iflag, p.original().c_iflag);
    }
  }
}

TEST(PtyKeyWait, CursorKeySequenceConsumedWhole) {
  TempDir dir;
  dir.write("in.txt", kRamp);
  PtyRun p(dir.path(), true);
  ASSERT_NO_FATAL_FAILURE(reach_key_wait(p));
  // The sequence in pieces a few milliseconds apart, as it may come over a
  // slow line: the escape alone ends the wait, and the rest must be taken
  // as it follows rather than left for the shell.
  p.type("\x1b");
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  p.type("[");
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  p.type("A");
  const int st = p.finish();
  ASSERT_TRUE(WIFEXITED(st)) << "wait status " << st;
  EXPECT_EQ(WEXITSTATUS(st), 0);
  // Nothing of the sequence is left for whatever reads the terminal next.
  EXPECT_EQ(visible(p.rest()), visible("\r\n\r\nleft over: []\r\n"));
  expect_files(dir);
}

TEST(PtyKeyWait, NoWaitWhenOutputGoesToAFile) {
  // As in `quarn > log` typed at a terminal: the prompt is in the file, so
  // nobody can see it; the run ends by itself.
  TempDir dir;
  dir.write("in.txt", kRamp);
  PtyRun p(dir.path(), false, dir.at("log"));
  p.type("in.txt\n2\n");
  const int st = p.finish();
  ASSERT_NE(st, -1) << "the run waited for a key: " << visible(p.screen());
  ASSERT_TRUE(WIFEXITED(st)) << "wait status " << st;
  EXPECT_EQ(WEXITSTATUS(st), 0);
  const std::string log = dir.read("log");
  const std::string closing = "\n Press any key to exit.";
  ASSERT_GE(log.size(), closing.size());
  EXPECT_EQ(log.substr(log.size() - closing.size()), closing)
      << "no line end in the file after the prompt";
  // Only the typed answers, echoed by the terminal: no note, no line end.
  EXPECT_EQ(visible(p.screen()), visible("in.txt\r\n2\r\n"));
  expect_files(dir);
}

TEST(PtyDialogue, DiagnosticsInOrderWithTheDialogue) {
  // Five records: the first four are analysed, and a note on standard error
  // says so between the summary and the next prompt, on a line of its own.
  TempDir dir;
  dir.write("in.txt", kRamp + "4 5\n");
  PtyRun p(dir.path());
  ASSERT_TRUE(p.wait_for("Please enter the input filename.")) << visible(p.screen());
  p.type("in.txt\n");
  ASSERT_TRUE(p.wait_for(" Hz\r\nquarn: in.txt: 5 records read; the first 4 (a power of two) "
                         "are analysed: 0 to 3 s of 0 to 4 s.\r\n"))
      << visible(p.screen());
  ASSERT_TRUE(p.wait_for("\r\n\r\n Mean removal? 1=yes 2=no")) << visible(p.screen());
  p.type("2\n");
  ASSERT_TRUE(p.wait_for("Press any key to exit.")) << visible(p.screen());
  ASSERT_TRUE(p.wait_raw());
  p.type("x");
  const int st = p.finish();
  ASSERT_TRUE(WIFEXITED(st)) << "wait status " << st;
  EXPECT_EQ(WEXITSTATUS(st), 0);
  EXPECT_EQ(p.screen().find("quarn: ", p.screen().find("quarn: in.txt: 5") + 1),
            std::string::npos)
      << "one note only: " << visible(p.screen());
}

TEST(PtyKeyWait, SignalRestoresTheTerminal) {
  for (const int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir dir;
    dir.write("in.txt", kRamp);
    PtyRun p(dir.path());
    ASSERT_NO_FATAL_FAILURE(reach_key_wait(p));
    ASSERT_EQ(kill(p.pid(), sig), 0);
    const int st = p.finish();
    ASSERT_NE(st, -1) << "the program did not end on the signal";
    EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == sig) << "wait status " << st;
    struct termios t;
    ASSERT_EQ(tcgetattr(p.master(), &t), 0) << std::strerror(errno);
    EXPECT_NE(t.c_lflag & ICANON, 0u);
    EXPECT_NE(t.c_lflag & ECHO, 0u);
    EXPECT_EQ(t.c_lflag, p.original().c_lflag);
    EXPECT_EQ(t.c_iflag, p.original().c_iflag);
  }
}

}  // namespace
