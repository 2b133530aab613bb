/*
 * Gives result files their Windows side: temporary names are built from the process id and a
 * counter shared by all threads. Each name is created with CREATE_NEW, so an existing name is
 * never reused, and is handed back as a C runtime descriptor. Failures are put into words by
 * last_error.
 */
#include <atomic>
#include <cstdint>
#include <string>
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
  // FormatMessage text ends in a line break and often a period; both are trimmed, and an empty
  // text falls back to the numeric code.
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  return reason.empty() ? "error " + std::to_string(code) : reason;
}

}  // namespace

// New files take the folder's permissions: nothing to read from a mask.
void ResultFile::init() {}

int ResultFile::create_temp(const std::string& path, std::string& temp, std::string& reason) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // A name of its own beside the result: the process and a counter shared
  // by the jobs that run at once.
  static std::atomic<unsigned> counter{0};
  // Only a taken name is retried, up to 100 times; any other failure ends the loop and is
  // reported.
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = folder + "." + name + "." + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(++counter) + ".tmp";
    const HANDLE h = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      // On success the descriptor owns the handle; if the conversion fails, the file just created
      // is closed and deleted.
      const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_BINARY);
      if (fd >= 0) return fd;
      CloseHandle(h);
      DeleteFileA(temp.c_str());
      break;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  reason = last_error();
  return -1;
}

void ResultFile::remove_temp(const std::string& temp) { DeleteFileA(temp.c_str()); }

bool stderr_is_terminal() {
  DWORD mode;
  // GetConsoleMode succeeds only for a console handle, so a redirected standard error counts as no
  // terminal.
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

bool make_folder(const std::string& path, std::string& reason) {
  if (CreateDirectoryA(path.c_str(), nullptr)) return true;
  const DWORD e = GetLastError();
  const DWORD attributes = GetFileAttributesA(path.c_str());
  // An existing folder counts as success.
  if (e == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return true;
  }
  reason = e == ERROR_ALREADY_EXISTS ? "it is a file, not a folder" : last_error();
  return false;
}
