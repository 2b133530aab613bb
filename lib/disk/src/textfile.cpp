#include "textfile.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include "fileio.h"
#include "result_file.h"

bool InFile::open(const char* name) {
  close();
  std::size_t size = 0;
  const int fd = fileio::open_read(name, size);
  if (fd < 0) return false;
  fd_ = fd;
  size_ = size;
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
    const long got = fileio::read_some(fd_, buf_ + len_, kBufSize - len_);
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
  return fileio::rewind(fd_);
}

void InFile::close() {
  if (fd_ >= 0) fileio::close(fd_);
  fd_ = -1;
  base_ = 0;
  pos_ = len_ = 0;
  eof_ = false;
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
  fd_ = fileio::create(name);
  len_ = 0;
  failed_ = fd_ < 0;
  error_ = failed_ ? errno : 0;
  return fd_ >= 0;
}

void OutFile::flush() {
  if (sink_ != nullptr) {
    sink_->write(buf_, len_);
    len_ = 0;
    return;
  }
  std::size_t done = 0;
  while (done < len_ && !failed_) {
    const long put = fileio::write_some(fd_, buf_ + done, len_ - done);
    if (put <= 0) {
      failed_ = true;
      // A write that takes no byte and names no reason: an error of the device.
      error_ = put < 0 ? errno : EIO;
      break;
    }
    done += static_cast<std::size_t>(put);
  }
  len_ = 0;
}

char* OutFile::line_space(std::size_t n) {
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
  if (!fileio::close(fd_) && !failed_) {
    failed_ = true;
    error_ = errno;
  }
  fd_ = -1;
  return !failed_;
}

bool same_file(const char* a, const char* b) {
  const std::optional<FileId> ia = file_id(a);
  return ia && ia == file_id(b);
}
