#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "fileio.h"
#include "textfile.h"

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
  // Binary: the lines already end in CR LF, the same bytes on every platform.
  return ::_open(name, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                 _S_IREAD | _S_IWRITE);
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
  switch (GetLastError()) {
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
  return false;
}
