/*
 * Wraps POSIX descriptors in buffered input and output files. InFile accepts only regular files;
 * fill moves unread bytes to the buffer's front and reads more behind them, keeping base_ as the
 * file offset of buffer position 0, and rewind resets that state and seeks to the start so the
 * file can be read a second time. OutFile gathers CR LF lines: line_space makes room, flushing if
 * needed, end_line commits the line, and failed_ keeps the first write or close error for close to
 * report.
 */
#include "textfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// True only when both paths can be stat'ed and share device and inode, so two names for one file
// match and a missing path gives false.
bool same_file(const char* a, const char* b) {
  struct stat sa;
  struct stat sb;
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool InFile::open(const char* name) {
  close();
  // Non-blocking, so that a FIFO with no writer cannot hang the open; only a
  // regular file can be read twice, so anything else is refused.
  const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // Blocking is restored for the reads once the file type is checked; if F_GETFL fails, the
  // descriptor stays non-blocking.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  size_ = static_cast<std::size_t>(st.st_size);
  base_ = 0;
  pos_ = len_ = 0;
  eof_ = false;
  return true;
}

std::size_t InFile::fill() {
  if (fd_ < 0) return 0;
  // Keep what is unread, move it to the front, and read behind it.
  const std::size_t keep = len_ - pos_;
  if (keep > 0 && pos_ > 0) std::memmove(buf_, buf_ + pos_, keep);
  base_ += pos_;
  pos_ = 0;
  len_ = keep;
  if (!eof_ && len_ < kBufSize) {
    ssize_t got;
    do {
      got = ::read(fd_, buf_ + len_, kBufSize - len_);
    } while (got < 0 && errno == EINTR);
    // End of file and a read error alike set eof_, after which fill only shifts what is left
    // unread.
    if (got <= 0) {
      eof_ = true;
    } else {
      len_ += static_cast<std::size_t>(got);
    }
  }
  return len_;
}

bool InFile::rewind() {
  if (fd_ < 0) return false;
  base_ = 0;
  pos_ = len_ = 0;
  eof_ = false;
  return lseek(fd_, 0, SEEK_SET) == 0;
}

void InFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  base_ = 0;
  pos_ = len_ = 0;
  eof_ = false;
}

bool OutFile::open(const char* name) {
  if (fd_ >= 0) close();
  fd_ = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  len_ = 0;
  failed_ = fd_ < 0;
  return fd_ >= 0;
}

void OutFile::flush() {
  std::size_t done = 0;
  while (done < len_ && !failed_) {
    const ssize_t put = ::write(fd_, buf_ + done, len_ - done);
    // An interrupted write is retried; any other failure or a zero-byte write sets failed_, and
    // the unwritten bytes are dropped with the rest of the buffer.
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      failed_ = true;
      break;
    }
    done += static_cast<std::size_t>(put);
  }
  len_ = 0;
}

char* OutFile::line_space(std::size_t n) {
  // Two bytes beyond n are kept for the CR LF that end_line adds.
  if (kBufSize - len_ < n + 2) flush();
  return buf_ + len_;
}

void OutFile::end_line(std::size_t k) {
  if (fd_ < 0) return;
  buf_[len_ + k] = '\r';
  buf_[len_ + k + 1] = '\n';
  len_ += k + 2;
}

bool OutFile::close() {
  if (fd_ < 0) return !failed_;
  flush();
  if (::close(fd_) != 0) failed_ = true;
  fd_ = -1;
  return !failed_;
}
