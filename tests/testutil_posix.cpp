// The harness's POSIX side: the scratch directory's creation, the console
// capture and the run of a program in a session with no terminal.
#include "testutil.h"

#include "console.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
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

}  // namespace testutil
