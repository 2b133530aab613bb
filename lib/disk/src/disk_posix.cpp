#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "disk_os.h"

namespace {

mode_t g_mode = 0644;

// The signals that end the process and have its temporary files removed
// first. SIGXFSZ is one, but a file-size limit is met inside a write, where
// it must not wait: it is never held back.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};
constexpr int kHeldSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

void on_ending_signal(int sig) {
  temp_list_remove_all();
  signal(sig, SIG_DFL);
  raise(sig);
}

// What a file that is not a regular one is, for the reason it is refused.
const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return std::strerror(EISDIR);
  if (S_ISFIFO(mode)) return "it is a FIFO, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a regular file";
  if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
  return "it is not a regular file";
}

}  // namespace

namespace disk_os {

int open_read(const char* name, std::uint64_t& size, std::string& reason, bool pipes) {
  // Non-blocking, so that a FIFO with no writer cannot hang the open; then
  // anything but a regular file is refused before a byte is read.
  const int fd = ::open(name, O_RDONLY | O_CLOEXEC | (pipes ? 0 : O_NONBLOCK));
  if (fd < 0) {
    reason = std::strerror(errno);
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    reason = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode) && !(pipes && S_ISFIFO(st.st_mode))) {
    reason = kind_of(st.st_mode);
    ::close(fd);
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  size = static_cast<std::uint64_t>(st.st_size);
  return fd;
}

bool size_now(int fd, std::uint64_t& size) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

long read_some(int fd, char* buf, std::size_t n) {
  ssize_t got;
  do {
    got = ::read(fd, buf, n);
  } while (got < 0 && errno == EINTR);
  return static_cast<long>(got);
}

bool rewind(int fd) { return lseek(fd, 0, SEEK_SET) == 0; }

bool close(int fd) { return ::close(fd) == 0; }

bool write_all(int fd, const char* buf, std::size_t n) {
  while (n != 0) {
    const ssize_t put = ::write(fd, buf, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = ENOSPC;
      return false;
    }
    buf += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

int create_scratch(const std::string& leaf, std::string& reason) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + leaf;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    reason = std::strerror(errno);
    return -1;
  }
  ::unlink(path.c_str());
  return fd;
}

int create(const char* name) {
  // No O_TRUNC: the file is emptied through the descriptor, once it is known
  // to be reached by this name alone.
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    // The BSDs refuse a symbolic link with EMLINK where Linux says ELOOP.
    if (errno == EMLINK) errno = ELOOP;
    return -1;
  }
  struct stat st;
  int failure = 0;
  if (fstat(fd, &st) != 0) {
    failure = errno;
  } else if (st.st_nlink > 1) {
    failure = EMLINK;
  } else if (S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
    failure = errno;
  }
  if (failure != 0) {
    ::close(fd);
    errno = failure;
    return -1;
  }
  return fd;
}

bool open_folder(const Folder* parent, const std::string& name, bool own, Folder& out,
                 std::string& reason) {
  const int at = parent != nullptr ? static_cast<int>(parent->handle) : AT_FDCWD;
  const int fd = ::openat(at, name.c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC | (own ? O_NOFOLLOW : 0));
  if (fd < 0) {
    const int e = errno;
    struct stat st;
    if (own && (e == ELOOP || e == ENOTDIR) &&
        fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      reason = "it is a symbolic link, not a folder of this program's";
    } else {
      reason = std::strerror(e);
    }
    return false;
  }
  out.handle = fd;
  out.path = parent != nullptr ? parent->path + "/" + name : name;
  return true;
}

void close_folder(Folder& folder) {
  if (folder.handle >= 0) ::close(static_cast<int>(folder.handle));
  folder.handle = -1;
}

std::size_t name_max(const Folder& folder) {
  const long n = fpathconf(static_cast<int>(folder.handle), _PC_NAME_MAX);
  return n > 0 ? static_cast<std::size_t>(n) : 255;
}

int create_new(const Folder& folder, const char* leaf, bool& exists, std::string& reason) {
  const int fd = ::openat(static_cast<int>(folder.handle), leaf,
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, g_mode);
  if (fd < 0) {
    exists = errno == EEXIST;
    reason = std::strerror(errno);
  }
  return fd;
}

bool rename_in(const Folder& folder, const char* from, const char* to, std::string& reason) {
  const int fd = static_cast<int>(folder.handle);
  if (::renameat(fd, from, fd, to) == 0) return true;
  reason = std::strerror(errno);
  return false;
}

void remove_in(std::intptr_t handle, const char*, const char* leaf) {
  ::unlinkat(static_cast<int>(handle), leaf, 0);
}

std::intptr_t lock_folder(const Folder& folder, std::string& reason) {
  // A descriptor of its own: flock is shared by everything that holds one
  // open description, so the kept folder's would let two threads in at once.
  const int fd = ::openat(static_cast<int>(folder.handle), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return -1;
  }
  int r;
  do {
    r = flock(fd, LOCK_EX);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    reason = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

void unlock_folder(std::intptr_t lock) { ::close(static_cast<int>(lock)); }

bool make_folder(const Folder* parent, const std::string& name, std::string& reason) {
  const int at = parent != nullptr ? static_cast<int>(parent->handle) : AT_FDCWD;
  if (::mkdirat(at, name.c_str(), 0777) == 0) return true;
  const int e = errno;
  struct stat st;
  // A link at the name is not a folder here, whatever it leads to.
  if (e == EEXIST && fstatat(at, name.c_str(), &st, parent != nullptr ? AT_SYMLINK_NOFOLLOW : 0) == 0 &&
      S_ISDIR(st.st_mode)) {
    return true;
  }
  if (e == EEXIST && parent != nullptr && fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(st.st_mode)) {
    reason = "it is a symbolic link, not a folder of this program's";
    return false;
  }
  reason = std::strerror(e == EEXIST ? ENOTDIR : e);
  return false;
}

std::optional<FileId> file_id(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

void install_cleanup() {
  const mode_t mask = umask(0);
  umask(mask);
  g_mode = static_cast<mode_t>(0666 & ~mask);
  for (const int sig : kEndingSignals) {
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

namespace {
thread_local sigset_t mask_before_hold;
}  // namespace

void hold_ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : kHeldSignals) sigaddset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, &mask_before_hold);
}

void allow_ending_signals() { pthread_sigmask(SIG_SETMASK, &mask_before_hold, nullptr); }

void pause_briefly() {
  const struct timespec t = {0, 1000000};
  nanosleep(&t, nullptr);
}

}  // namespace disk_os
