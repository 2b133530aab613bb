// A signal that ends a program removes its temporary result files first,
// then ends it as the signal asks; finished results stay.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "result_file.h"
#include "testutil.h"

namespace {

using testutil::TempDir;

// In a child: a finished result, one being written, then the signal.
// Returns how the child ended.
int end_by_signal(const TempDir& dir, int sig, bool ignored_at_start) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (ignored_at_start) signal(sig, SIG_IGN);
    ResultFile::init();
    ResultFile done;
    if (!done.open(dir.at("done.csv"))) _exit(3);
    done.write("whole\n");
    if (!done.commit()) _exit(3);
    ResultFile open;
    if (!open.open(dir.at("open.csv"))) _exit(3);
    open.write("half");
    raise(sig);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(SignalCleanup, TemporaryFilesGoAndTheSignalEndsTheProgram) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir dir;
    const int status = end_by_signal(dir, sig, false);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"done.csv"});
    EXPECT_EQ(dir.read("done.csv"), "whole\n");
  }
}

// A script that started the program with a signal ignored (trap '' XFSZ,
// nohup) keeps it ignored: a write past a size limit is then an error.
TEST(SignalCleanup, SignalIgnoredAtStartStaysIgnored) {
  TempDir dir;
  const int status = end_by_signal(dir, SIGXFSZ, true);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The child ended through _exit: the file it was writing is its to remove.
  EXPECT_EQ(dir.exists("done.csv"), true);
}

}  // namespace
