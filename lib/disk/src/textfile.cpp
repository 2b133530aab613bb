/*
 * Buffered reading and writing over disk_os descriptors. InFile keeps a window of the file in
 * buf_: the bytes from pos_ to len_ are unread, and base_ is the file offset of buf_[0]. fill
 * slides the unread bytes to the front and tops the buffer up, and the readers consume the bytes
 * through data(), avail() and advance(). OutFile gathers lines ending in CR LF and sends them to a
 * descriptor or into a ResultFile, keeping the first failure and its errno.
 */
#include "textfile.h"

#include <cerrno>
#include <algorithm>
#include <cstring>

#include "disk_os.h"

bool InFile::open(const char* name) {
  close();
  error_.clear();
  std::uint64_t size = 0;
  const int fd = disk_os::open_read(name, size, error_);
  if (fd < 0) return false;
  fd_ = fd;
  size_ = size;
  return true;
}

bool InFile::open_stream(const std::string& name) {
  close();
  error_.clear();
  std::uint64_t size = 0;
  const int fd = disk_os::open_read(name.c_str(), size, error_, true);
  if (fd < 0) return false;
  fd_ = fd;
  size_ = size;
  return true;
}

bool InFile::size_now(std::uint64_t& size) const {
  return fd_ >= 0 && disk_os::size_now(fd_, size);
}

void InFile::read_failed() {
  eof_ = true;
  failed_ = true;
  error_ = std::strerror(errno);
}

std::size_t InFile::fill() {
  if (fd_ < 0) return 0;
  // Keep what is unread, move it to the front, and read behind it.
  const std::size_t keep = len_ - pos_;
  // With len_ 100 and pos_ 60, the 40 unread bytes move to the front, base_ grows by 60, and the
  // read lands at buf_ + 40.
  if (keep > 0 && pos_ > 0) std::memmove(buf_, buf_ + pos_, keep);
  base_ += pos_;
  pos_ = 0;
  len_ = keep;
  if (!eof_ && len_ < kBufSize) {
    const long got = disk_os::read_some(fd_, buf_ + len_, kBufSize - len_);
    if (got < 0) {
      // A failed read also ends the file, so later calls do not retry, and error_ holds the errno
      // text.
      read_failed();
    } else if (got == 0) {
      eof_ = true;
    } else {
      len_ += static_cast<std::size_t>(got);
    }
  }
  return len_;
}

std::size_t InFile::read(char* dst, std::size_t n) {
  if (fd_ < 0 || n == 0) return 0;
  std::size_t done = std::min(n, avail());
  std::memcpy(dst, data(), done);
  advance(done);
  if (done == n || eof_) return done;
  // A short remainder goes through the buffer, so one refill serves this call and the next. With 4
  // bytes still wanted, fill reads up to kBufSize and at most 4 are copied.
  if (n - done < kBufSize) {
    fill();
    const std::size_t more = std::min(n - done, avail());
    std::memcpy(dst + done, data(), more);
    advance(more);
    return done + more;
  }
  // The buffer is empty: straight into the caller's.
  base_ += len_;
  pos_ = len_ = 0;
  const long got = disk_os::read_some(fd_, dst + done, n - done);
  if (got < 0) {
    read_failed();
  } else if (got == 0) {
    eof_ = true;
  } else {
    base_ += static_cast<std::uint64_t>(got);
    done += static_cast<std::size_t>(got);
  }
  return done;
}

bool InFile::read_line(std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    // any tells a last line without a newline from the end of the file: a final "abc" gives true
    // once, then false.
    if (avail() == 0 && fill() == 0) return any;
    any = true;
    const auto* nl = static_cast<const char*>(std::memchr(data(), '\n', avail()));
    if (nl != nullptr) {
      const auto n = static_cast<std::size_t>(nl - data());
      line.append(data(), n);
      // The newline is consumed but not stored; a CR before it stays in the line.
      advance(n + 1);
      return true;
    }
    line.append(data(), avail());
    advance(avail());
  }
}

bool InFile::read_all(std::string& text) {
  while (avail() != 0 || fill() != 0) {
    text.append(data(), avail());
    advance(avail());
  }
  // A read error ends the loop just like end of file; only failed_ tells them apart.
  return !failed_;
}

bool InFile::rewind() {
  if (fd_ < 0) return false;
  base_ = 0;
  pos_ = len_ = 0;
  eof_ = false;
  failed_ = false;
  return disk_os::rewind(fd_);
}

void InFile::close() {
  if (fd_ >= 0) disk_os::close(fd_);
  fd_ = -1;
  base_ = 0;
  pos_ = len_ = 0;
  eof_ = false;
  failed_ = false;
}

void OutFile::open_into(ResultFile& result) {
  if (is_open()) close();
  sink_ = &result;
  len_ = 0;
  failed_ = false;
  error_ = 0;
}

bool OutFile::open(const char* name) {
  if (is_open()) close();
  fd_ = disk_os::create(name);
  len_ = 0;
  failed_ = fd_ < 0;
  error_ = failed_ ? errno : 0;
  return fd_ >= 0;
}

void OutFile::flush() {
  if (sink_ != nullptr) {
    // On this path failed_ is neither checked nor set.
    sink_->write(buf_, len_);
    len_ = 0;
    return;
  }
  if (!failed_ && len_ != 0 && !disk_os::write_all(fd_, buf_, len_)) {
    failed_ = true;
    error_ = errno;
  }
  len_ = 0;
}

char* OutFile::line_space(std::size_t n) {
  // Two bytes beyond n are kept free for the CR LF that end_line adds.
  if (kBufSize - len_ < n + 2) flush();
  return buf_ + len_;
}

void OutFile::end_line(std::size_t k) {
  if (!is_open()) return;
  buf_[len_ + k] = '\r';
  buf_[len_ + k + 1] = '\n';
  len_ += k + 2;
}

bool OutFile::close() {
  if (sink_ != nullptr) {
    flush();
    sink_ = nullptr;
    return true;
  }
  if (fd_ < 0) return !failed_;
  flush();
  // A failed close is recorded only if nothing failed earlier, so error_ keeps the first errno.
  if (!disk_os::close(fd_) && !failed_) {
    failed_ = true;
    error_ = errno;
  }
  fd_ = -1;
  return !failed_;
}
