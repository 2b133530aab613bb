#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "result_file.h"

namespace {
mode_t g_mode = 0644;
}

void ResultFile::init() {
  const mode_t mask = umask(0);
  umask(mask);
  g_mode = static_cast<mode_t>(0666 & ~mask);
}

ResultFile::~ResultFile() { abandon(); }

bool ResultFile::open(const std::string& path) {
  abandon();
  path_ = path;
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  temp_ = folder + "." + name + ".XXXXXX";
  fd_ = mkstemp(temp_.data());
  failed_ = false;
  len_ = 0;
  error_.clear();
  if (fd_ < 0) {
    error_ = "cannot create a file in the folder of " + path + ": " + std::strerror(errno);
    temp_.clear();
    return false;
  }
  fchmod(fd_, g_mode);
  return true;
}

void ResultFile::flush() {
  std::size_t done = 0;
  while (!failed_ && done < len_) {
    const ssize_t n = ::write(fd_, buf_ + done, len_ - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      error_ = "cannot write " + path_ + ": " + std::strerror(n < 0 ? errno : ENOSPC);
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  len_ = 0;
}

void ResultFile::write(const char* s, std::size_t n) {
  if (fd_ < 0) return;
  while (n != 0) {
    if (len_ == kBufSize) flush();
    const std::size_t take = n < kBufSize - len_ ? n : kBufSize - len_;
    std::memcpy(buf_ + len_, s, take);
    len_ += take;
    s += take;
    n -= take;
  }
}

bool ResultFile::commit() {
  if (fd_ < 0) return false;
  flush();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && !failed_) {
    failed_ = true;
    error_ = "cannot write " + path_ + ": " + std::strerror(errno);
  }
  if (!failed_ && std::rename(temp_.c_str(), path_.c_str()) != 0) {
    failed_ = true;
    error_ = "cannot replace " + path_ + ": " + std::strerror(errno);
  }
  if (failed_) {
    ::unlink(temp_.c_str());
    temp_.clear();
    return false;
  }
  temp_.clear();
  return true;
}

void ResultFile::abandon() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

bool stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

bool make_folder(const std::string& path, std::string& reason) {
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  const int e = errno;
  struct stat st;
  if (e == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  reason = std::strerror(e == EEXIST ? ENOTDIR : e);
  return false;
}
