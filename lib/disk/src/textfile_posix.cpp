#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fileio.h"
#include "textfile.h"

namespace fileio {

int open_read(const char* name, std::size_t& size) {
  // Non-blocking, so that a FIFO with no writer cannot hang the open; only a
  // regular file can be read twice, so anything else is refused.
  const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  size = static_cast<std::size_t>(st.st_size);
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

long read_some(int fd, char* buf, std::size_t n) {
  ssize_t got;
  do {
    got = ::read(fd, buf, n);
  } while (got < 0 && errno == EINTR);
  return static_cast<long>(got);
}

long write_some(int fd, const char* buf, std::size_t n) {
  ssize_t put;
  do {
    put = ::write(fd, buf, n);
  } while (put < 0 && errno == EINTR);
  return static_cast<long>(put);
}

bool rewind(int fd) { return lseek(fd, 0, SEEK_SET) == 0; }

bool close(int fd) { return ::close(fd) == 0; }

}  // namespace fileio


bool replace_file(const char* from, const char* to) { return std::rename(from, to) == 0; }
