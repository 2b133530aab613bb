#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "result_file.h"

namespace {
std::atomic<unsigned> serial{0};
}

void ResultFile::init() {}

ResultFile::~ResultFile() { abandon(); }

bool ResultFile::open(const std::string& path) {
  abandon();
  path_ = path;
  const std::size_t slash = path.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  failed_ = false;
  len_ = 0;
  error_.clear();
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    temp_ = folder + "." + name + "." + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(serial++);
    fd_ = _open(temp_.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    error_ = "cannot create a file in the folder of " + path + ": " + std::strerror(errno);
    temp_.clear();
    return false;
  }
  return true;
}

void ResultFile::flush() {
  std::size_t done = 0;
  while (!failed_ && done < len_) {
    const int n = _write(fd_, buf_ + done, static_cast<unsigned>(len_ - done));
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
  if (_close(fd) != 0 && !failed_) {
    failed_ = true;
    error_ = "cannot write " + path_ + ": " + std::strerror(errno);
  }
  if (!failed_ && !MoveFileExA(temp_.c_str(), path_.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    failed_ = true;
    error_ = "cannot replace " + path_ + " (Windows error " + std::to_string(GetLastError()) + ")";
  }
  if (failed_) {
    std::remove(temp_.c_str());
    temp_.clear();
    return false;
  }
  temp_.clear();
  return true;
}

void ResultFile::abandon() {
  if (fd_ >= 0) {
    _close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) std::remove(temp_.c_str());
  temp_.clear();
}

bool stderr_is_terminal() { return _isatty(_fileno(stderr)) != 0; }

bool make_folder(const std::string& path, std::string& reason) {
  if (_mkdir(path.c_str()) == 0) return true;
  const int e = errno;
  const DWORD attrs = GetFileAttributesA(path.c_str());
  if (e == EEXIST && attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) {
    return true;
  }
  reason = std::strerror(e == EEXIST ? ENOTDIR : e);
  return false;
}
