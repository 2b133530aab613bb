/*
 * The POSIX side of the result files: it creates a file only under a free name, removes files,
 * gives a file's identity from its device and inode, and locks a folder with flock on the folder's
 * own descriptor. install_cleanup must run first to have any effect. It reads the umask into
 * g_mode, which create_new uses for each new file. It also routes ending signals to a handler that
 * removes the listed temporary files before the signal ends the process.
 */
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "result_file_os.h"

namespace {

// 0666 less the umask once install_cleanup runs, e.g. 0666 & ~022 = 0644.
mode_t g_mode = 0644;

void on_ending_signal(int sig) {
  temp_list_remove_all();
  // With the default action back, raising the signal again ends the process by that signal, so its
  // parent sees the usual cause.
  signal(sig, SIG_DFL);
  raise(sig);
}

}  // namespace

namespace result_os {

int create_new(const char* name, bool& exists, std::string& reason) {
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, g_mode);
  if (fd < 0) {
    exists = errno == EEXIST;
    reason = std::strerror(errno);
  }
  return fd;
}

void remove(const char* name) { ::unlink(name); }

std::string last_reason() { return std::strerror(errno); }

void install_cleanup() {
  // The umask can only be read by setting it, so it is set to 0 and put straight back.
  const mode_t mask = umask(0);
  umask(mask);
  g_mode = static_cast<mode_t>(0666 & ~mask);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) {
    struct sigaction old;
    // A signal the process was started to ignore (a background job's
    // SIGINT, a script's trap '' XFSZ) stays ignored.
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_ending_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
}

std::optional<FileId> file_id(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::intptr_t lock_folder(const std::string& folder, std::string& reason) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return -1;
  }
  int r;
  // A signal that interrupts the wait restarts flock rather than failing the lock.
  do {
    r = flock(fd, LOCK_EX);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    reason = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  // The lock lasts while this descriptor is open; unlock_folder closes it.
  return fd;
}

void unlock_folder(std::intptr_t handle) { ::close(static_cast<int>(handle)); }

}  // namespace result_os

bool stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

bool make_folder(const std::string& path, std::string& reason) {
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  const int e = errno;
  struct stat st;
  // An existing directory counts as made; anything else by that name is reported as ENOTDIR rather
  // than EEXIST.
  if (e == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  reason = std::strerror(e == EEXIST ? ENOTDIR : e);
  return false;
}
