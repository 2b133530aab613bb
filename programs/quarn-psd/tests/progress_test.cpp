// The progress line, through a real pseudo-terminal as standard error: shown
// when the work lasts more than a second, rewritten in place and wiped before
// the results; never on standard output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "testutil.h"

namespace {

TEST(Progress, OnATerminalForLongWork) {
  testutil::TempDir dir;
  const std::string fifo = dir.at("slow.txt");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string out_path = dir.at("stdout");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, STDOUT_FILENO);
    dup2(slave, STDERR_FILENO);
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    execl(QUARN_PSD_EXE, QUARN_PSD_EXE, "--nperseg", "256", "slow.txt", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(slave);
  // The record arrives in two parts, well over a second apart.
  const int w = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(w, 0);
  std::string part;
  for (int i = 0; i < 1000; ++i) part += std::to_string(i) + " " + std::to_string(i % 5) + "\n";
  ASSERT_EQ(write(w, part.data(), part.size() / 2), static_cast<ssize_t>(part.size() / 2));
  std::this_thread::sleep_for(std::chrono::milliseconds(1600));
  const std::string rest = part.substr(part.size() / 2);
  ASSERT_EQ(write(w, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
  close(w);
  std::string term;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the program has closed its side
    term.append(buf, static_cast<std::size_t>(n));
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(term.find("\rquarn-psd: 0 of 1 files, 0.0 MB read "), std::string::npos)
      << testutil::visible(term);
  // Wiped: the line ends with blanks over it and the cursor at its start.
  EXPECT_EQ(term.back(), '\r') << testutil::visible(term);
  EXPECT_EQ(term.find('\n'), std::string::npos) << testutil::visible(term);
  EXPECT_EQ(testutil::read_file(out_path).substr(0, 23), "slow.txt: 1000 samples,");
}

}  // namespace
