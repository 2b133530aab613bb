// The progress line, through a real pseudo-terminal as standard error: shown
// when the work lasts more than a second, rewritten in place and wiped before
// the results; never on standard output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "testutil.h"

namespace {

TEST(Progress, OnATerminalForLongWork) {
  testutil::TempDir dir;
  // Slow work from a small file: segments two samples apart, each a
  // transform of 4096, some 150,000 of them (seconds on any machine); under
  // the sanitizers, fifty times slower, a fifteenth of them.
#if defined(QUARN_SANITIZED)
  constexpr int kSamples = 20000;
#else
  constexpr int kSamples = 300000;
#endif
  std::string record;
  for (int i = 0; i < kSamples; ++i) record += std::to_string(i) + " " + std::to_string(i % 5) + "\n";
  dir.write("slow.txt", record);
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
    execl(QUARN_PSD_EXE, QUARN_PSD_EXE, "--nperseg", "4096", "--overlap", "0.9995", "slow.txt",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(slave);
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
  EXPECT_NE(term.find("\rquarn-psd: 0 of 1 files, "), std::string::npos)
      << testutil::visible(term);
  // Wiped: the line ends with blanks over it and the cursor at its start.
  EXPECT_EQ(term.back(), '\r') << testutil::visible(term);
  EXPECT_EQ(term.find('\n'), std::string::npos) << testutil::visible(term);
  const std::string head = "slow.txt: " + std::to_string(kSamples) + " samples,";
  EXPECT_EQ(testutil::read_file(out_path).substr(0, head.size()), head);
}

}  // namespace
