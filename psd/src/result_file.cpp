/*
 * Gathers bytes in buf_ and writes them to a temporary file beside the target, then renames that
 * file over the target on commit. open must come first, and write flushes only when buf_ is full.
 * A write failure is kept in failed_ and error_ and reported by commit. abandon, or the
 * destructor, removes any temporary file still named in temp_.
 */
#include "result_file.h"

#include <cerrno>
#include <cstring>

#include "fileio.h"
#include "textfile.h"

ResultFile::~ResultFile() { abandon(); }

bool ResultFile::open(const std::string& path) {
  abandon();
  path_ = path;
  failed_ = false;
  len_ = 0;
  error_.clear();
  std::string reason;
  fd_ = create_temp(path, temp_, reason);
  if (fd_ < 0) {
    error_ = "cannot create a file in the folder of " + path + ": " + reason;
    temp_.clear();
    return false;
  }
  return true;
}

void ResultFile::flush() {
  std::size_t done = 0;
  while (!failed_ && done < len_) {
    const long put = fileio::write_some(fd_, buf_ + done, len_ - done);
    // A return of 0 is reported as a full device (ENOSPC); a negative one takes its reason from
    // errno.
    if (put <= 0) {
      failed_ = true;
      error_ = "cannot write " + path_ + ": " + std::strerror(put < 0 ? errno : ENOSPC);
      break;
    }
    done += static_cast<std::size_t>(put);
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
  // Cleared before the close, so abandon never closes the descriptor a second time.
  fd_ = -1;
  if (!fileio::close(fd) && !failed_) {
    failed_ = true;
    error_ = "cannot write " + path_ + ": " + std::strerror(errno);
  }
  if (!failed_ && !replace_file(temp_.c_str(), path_.c_str())) {
    failed_ = true;
    error_ = "cannot replace " + path_ + ": " + std::strerror(errno);
  }
  if (failed_) {
    remove_temp(temp_);
    temp_.clear();
    return false;
  }
  temp_.clear();
  return true;
}

void ResultFile::abandon() {
  if (fd_ >= 0) {
    fileio::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) remove_temp(temp_);
  temp_.clear();
}
