#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "disk_os.h"

// Windows has no calls relative to an open folder that the C library offers,
// so a folder is held open without FILE_SHARE_DELETE instead: while the
// handle lives, nobody can rename the folder, remove it or put a link in its
// place, and its path keeps reaching it.

namespace {

BOOL WINAPI on_console_event(DWORD) {
  // Ctrl+C, Ctrl+Break, a closed window, a logoff or a shutdown: the
  // temporary files go, then the default handler ends the process.
  temp_list_remove_all();
  return FALSE;
}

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
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      errno = ENOSPC;
      break;
    default:
      errno = EIO;
  }
}

std::string last_reason() {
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

std::string joined(const disk_os::Folder& folder, const char* leaf) {
  return folder.path + "\\" + leaf;
}

}  // namespace

namespace disk_os {

int open_read(const char* name, std::uint64_t& size, std::string& reason, bool pipes) {
  const int fd = ::_open(name, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    reason = std::strerror(errno);
    return -1;
  }
  // Only a regular file on a disk: a pipe, the console or another device is
  // refused, and so is a folder.
  const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  BY_HANDLE_FILE_INFORMATION info;
  LARGE_INTEGER bytes;
  if (pipes && h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_PIPE) {
    size = 0;
    return fd;
  }
  if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK) {
    reason = "it is a device or a pipe, not a regular file";
  } else if (!GetFileInformationByHandle(h, &info) || !GetFileSizeEx(h, &bytes)) {
    reason = last_reason();
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    reason = "it is a folder, not a regular file";
  } else {
    size = static_cast<std::uint64_t>(bytes.QuadPart);
    return fd;
  }
  ::_close(fd);
  return -1;
}

bool size_now(int fd, std::uint64_t& size) {
  const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  LARGE_INTEGER bytes;
  if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &bytes)) {
    return false;
  }
  size = static_cast<std::uint64_t>(bytes.QuadPart);
  return true;
}

long read_some(int fd, char* buf, std::size_t n) {
  const unsigned chunk = n > (1u << 30) ? (1u << 30) : static_cast<unsigned>(n);
  return ::_read(fd, buf, chunk);
}

bool rewind(int fd) { return ::_lseeki64(fd, 0, SEEK_SET) == 0; }

bool close(int fd) { return ::_close(fd) == 0; }

bool write_all(int fd, const char* buf, std::size_t n) {
  while (n != 0) {
    const unsigned chunk = n > (1u << 30) ? (1u << 30) : static_cast<unsigned>(n);
    const int put = ::_write(fd, buf, chunk);
    if (put <= 0) {
      if (put == 0) errno = ENOSPC;
      return false;
    }
    buf += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

int create_scratch(const std::string& leaf, std::string& reason) {
  char dir[MAX_PATH + 1];
  const DWORD n = GetTempPathA(sizeof dir, dir);
  if (n == 0 || n > MAX_PATH) {
    reason = "no folder for temporary files";
    return -1;
  }
  const std::string name = std::string(dir, n) + leaf;
  // CREATE_NEW fails on any existing name, a symbolic link included.
  const HANDLE h = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    reason = last_reason();
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    reason = "no descriptor for the scratch file";
  }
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

bool open_folder(const Folder* parent, const std::string& name, bool own, Folder& out,
                 std::string& reason) {
  const std::string path = parent != nullptr ? parent->path + "\\" + name : name;
  const HANDLE h = CreateFileA(path.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | (own ? FILE_FLAG_OPEN_REPARSE_POINT : 0),
                               nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    reason = last_reason();
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) {
    reason = last_reason();
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    reason = "it is a file, not a folder";
  } else if (own && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    reason = "it is a link, not a folder of this program's";
  } else {
    out.handle = reinterpret_cast<std::intptr_t>(h);
    out.path = path;
    return true;
  }
  CloseHandle(h);
  return false;
}

void close_folder(Folder& folder) {
  if (folder.handle != -1) CloseHandle(reinterpret_cast<HANDLE>(folder.handle));
  folder.handle = -1;
}

std::size_t name_max(const Folder&) { return 255; }

int create_new(const Folder& folder, const char* leaf, bool& exists, std::string& reason) {
  const std::string name = joined(folder, leaf);
  // CREATE_NEW fails on any existing name, a symbolic link included.
  const HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    exists = e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS;
    reason = last_reason();
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    DeleteFileA(name.c_str());
    exists = false;
    reason = "no descriptor for the new file";
  }
  return fd;
}

bool rename_in(const Folder& folder, const char* from, const char* to, std::string& reason) {
  if (MoveFileExA(joined(folder, from).c_str(), joined(folder, to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  reason = last_reason();
  return false;
}

// The full path: the folder it is in cannot have moved while it is held.
void remove_in(std::intptr_t, const char* path, const char*) { DeleteFileA(path); }

// A named mutex for the folder's identity: one per folder however it is
// spelt, shared by every process of the session.
std::intptr_t lock_folder(const Folder& folder, std::string& reason) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(folder.handle), &info)) {
    reason = last_reason();
    return -1;
  }
  const std::uint64_t index =
      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  char name[80];
  std::snprintf(name, sizeof name, "Local\\quarn-folder-%llx-%llx",
                static_cast<unsigned long long>(info.dwVolumeSerialNumber),
                static_cast<unsigned long long>(index));
  const HANDLE m = CreateMutexA(nullptr, FALSE, name);
  if (m == nullptr) {
    reason = last_reason();
    return -1;
  }
  const DWORD w = WaitForSingleObject(m, INFINITE);
  if (w != WAIT_OBJECT_0 && w != WAIT_ABANDONED) {
    reason = last_reason();
    CloseHandle(m);
    return -1;
  }
  return reinterpret_cast<std::intptr_t>(m);
}

void unlock_folder(std::intptr_t lock) {
  const HANDLE m = reinterpret_cast<HANDLE>(lock);
  ReleaseMutex(m);
  CloseHandle(m);
}

bool make_folder(const Folder* parent, const std::string& name, std::string& reason) {
  const std::string path = parent != nullptr ? parent->path + "\\" + name : name;
  if (CreateDirectoryA(path.c_str(), nullptr)) return true;
  const DWORD e = GetLastError();
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (e == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return true;
  }
  reason = e == ERROR_ALREADY_EXISTS ? "it is a file, not a folder" : last_reason();
  return false;
}

std::optional<FileId> file_id(const std::string& path) {
  const HANDLE h =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  if (!ok) return std::nullopt;
  return FileId{info.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

bool stderr_is_terminal() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

// New files take the folder's permissions: there is no mask to read.
void install_cleanup() { SetConsoleCtrlHandler(on_console_event, TRUE); }

// The console's events come on a thread of their own, which waits for the
// renames (see temp_list_remove_all): nothing to hold back here.
void hold_ending_signals() {}
void allow_ending_signals() {}

void pause_briefly() { Sleep(1); }

}  // namespace disk_os
