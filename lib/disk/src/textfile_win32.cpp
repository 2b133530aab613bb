#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "fileio.h"
#include "textfile.h"

namespace {

// errno for a system error code.
void set_errno(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      errno = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      errno = EACCES;
      break;
    default:
      errno = EIO;
  }
}

}  // namespace

namespace fileio {

int open_read(const char* name, std::size_t& size) {
  const int fd = ::_open(name, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) return -1;
  // Only a regular file on a disk can be read twice: a pipe, the console or
  // another device is refused, and so is a directory.
  const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  BY_HANDLE_FILE_INFORMATION info;
  LARGE_INTEGER bytes;
  if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !GetFileSizeEx(h, &bytes)) {
    ::_close(fd);
    return -1;
  }
  size = static_cast<std::size_t>(bytes.QuadPart);
  return fd;
}

int create(const char* name) {
  // The name itself is opened, a reparse point (a symbolic link or a
  // junction) included, not what it leads to; and without emptying it, which
  // happens only once it is known to be reached by this name alone.
  const HANDLE h = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                               nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    set_errno(GetLastError());
    return -1;
  }
  BY_HANDLE_FILE_INFORMATION info;
  int failure = 0;
  if (!GetFileInformationByHandle(h, &info)) {
    failure = EIO;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    failure = ELOOP;
  } else if (info.nNumberOfLinks > 1) {
    failure = EMLINK;
  } else if (!SetEndOfFile(h)) {
    failure = EIO;
  }
  if (failure != 0) {
    CloseHandle(h);
    errno = failure;
    return -1;
  }
  // Binary: the lines already end in CR LF, the same bytes on every platform.
  const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    errno = EMFILE;
  }
  return fd;
}

long read_some(int fd, char* buf, std::size_t n) {
  const unsigned chunk = n > (1u << 30) ? (1u << 30) : static_cast<unsigned>(n);
  return ::_read(fd, buf, chunk);
}

long write_some(int fd, const char* buf, std::size_t n) {
  const unsigned chunk = n > (1u << 30) ? (1u << 30) : static_cast<unsigned>(n);
  return ::_write(fd, buf, chunk);
}

bool rewind(int fd) { return ::_lseeki64(fd, 0, SEEK_SET) == 0; }

bool close(int fd) { return ::_close(fd) == 0; }

}  // namespace fileio

bool replace_file(const char* from, const char* to) {
  if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  set_errno(GetLastError());
  return false;
}
