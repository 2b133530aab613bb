#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "result_file.h"

namespace {

// The system's reason for the last failure, in its own words.
std::string last_error() {
  const DWORD code = GetLastError();
  char text[256];
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, text, sizeof text, nullptr);
  std::string reason(text, n);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  return reason.empty() ? "error " + std::to_string(code) : reason;
}

}  // namespace

// New files take the folder's permissions: nothing to read from a mask.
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
  // A name of its own beside the result: the process and a counter shared
  // by the jobs that run at once.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = folder + "." + name + "." + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(++counter) + ".tmp";
    const HANDLE h = CreateFileA(temp_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      fd_ = _open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_BINARY);
      if (fd_ >= 0) return true;
      CloseHandle(h);
      DeleteFileA(temp_.c_str());
      break;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  error_ = "cannot create a file in the folder of " + path + ": " + last_error();
  temp_.clear();
  return false;
}

void ResultFile::flush() {
  std::size_t done = 0;
  while (!failed_ && done < len_) {
    const int put = ::_write(fd_, buf_ + done, static_cast<unsigned>(len_ - done));
    if (put <= 0) {
      failed_ = true;
      error_ = "cannot write " + path_ + ": " + (put < 0 ? std::strerror(errno) : "the disk is full");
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
  fd_ = -1;
  if (::_close(fd) != 0 && !failed_) {
    failed_ = true;
    error_ = "cannot write " + path_ + ": " + std::strerror(errno);
  }
  // Replaces an earlier result in one step (a plain rename would refuse).
  if (!failed_ && !MoveFileExA(temp_.c_str(), path_.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    failed_ = true;
    error_ = "cannot replace " + path_ + ": " + last_error();
  }
  if (failed_) {
    DeleteFileA(temp_.c_str());
    temp_.clear();
    return false;
  }
  temp_.clear();
  return true;
}

void ResultFile::abandon() {
  if (fd_ >= 0) {
    ::_close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) DeleteFileA(temp_.c_str());
  temp_.clear();
}

bool stderr_is_terminal() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

bool make_folder(const std::string& path, std::string& reason) {
  if (CreateDirectoryA(path.c_str(), nullptr)) return true;
  const DWORD e = GetLastError();
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (e == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return true;
  }
  reason = e == ERROR_ALREADY_EXISTS ? "it is a file, not a folder" : last_error();
  return false;
}
