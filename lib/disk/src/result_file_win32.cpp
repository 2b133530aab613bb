/*
 * The Windows side of the result files. New files are created with CREATE_NEW and handed back as C
 * runtime descriptors. A folder lock is a named mutex keyed by the folder's volume serial and file
 * index. A console control handler removes the listed temporary files before the process ends.
 * last_reason turns GetLastError into the system's message text, and the other functions use it
 * for their reasons.
 */
#include <cstdint>
#include <cstdio>
#include <string>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "result_file_os.h"

namespace {

BOOL WINAPI on_console_event(DWORD) {
  // Ctrl+C, Ctrl+Break, a closed window, a logoff or a shutdown: the
  // temporary files go, then the default handler ends the process.
  temp_list_remove_all();
  // FALSE passes the event on down the handler chain, ending at the default handler, which ends
  // the process.
  return FALSE;
}

}  // namespace

namespace result_os {

std::string last_reason() {
  const DWORD code = GetLastError();
  char text[256];
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, text, sizeof text, nullptr);
  std::string reason(text, n);
  // The system text ends in CR LF and often a full stop; these and trailing spaces are cut so it
  // can sit inside a longer sentence.
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  // FormatMessageA gives 0 characters when it has no text, and then the code stands in, as "error
  // " and the decimal number.
  return reason.empty() ? "error " + std::to_string(code) : reason;
}

int create_new(const char* name, bool& exists, std::string& reason) {
  // CREATE_NEW fails on any existing name, a symbolic link included.
  const HANDLE h = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    exists = e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS;
    reason = last_reason();
    return -1;
  }
  // The descriptor takes over the handle, so closing the descriptor closes the handle too.
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    // The file just made is deleted so that no empty file is left under the name; exists is false
    // since the name was free.
    DeleteFileA(name);
    exists = false;
    reason = "no descriptor for the new file";
  }
  return fd;
}

void remove(const char* name) { DeleteFileA(name); }

// New files take the folder's permissions: there is no mask to read.
void install_cleanup() { SetConsoleCtrlHandler(on_console_event, TRUE); }

std::optional<FileId> file_id(const std::string& path) {
  const HANDLE h =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(h, &info) != 0;
  // The handle is closed before the result is checked, so it is released on both paths.
  CloseHandle(h);
  if (!ok) return std::nullopt;
  // The volume serial and the 64-bit file index, built from its two 32-bit halves, name the file
  // whatever path reached it.
  return FileId{info.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// A named mutex for the folder's identity: one per folder however it is
// spelt, shared by every process of the session.
std::intptr_t lock_folder(const std::string& folder, std::string& reason) {
  // An empty folder means the current one.
  const std::optional<FileId> id = file_id(folder.empty() ? "." : folder);
  if (!id) {
    reason = last_reason();
    return -1;
  }
  char name[80];
  std::snprintf(name, sizeof name, "Local\\quarn-folder-%llx-%llx",
                static_cast<unsigned long long>(id->volume),
                static_cast<unsigned long long>(id->index));
  const HANDLE m = CreateMutexA(nullptr, FALSE, name);
  if (m == nullptr) {
    reason = last_reason();
    return -1;
  }
  const DWORD w = WaitForSingleObject(m, INFINITE);
  // WAIT_ABANDONED still gives ownership: a mutex left by a process that ended while holding it
  // goes to the next waiter.
  if (w != WAIT_OBJECT_0 && w != WAIT_ABANDONED) {
    reason = last_reason();
    CloseHandle(m);
    return -1;
  }
  return reinterpret_cast<std::intptr_t>(m);
}

void unlock_folder(std::intptr_t handle) {
  const HANDLE m = reinterpret_cast<HANDLE>(handle);
  // Releasing before closing lets the next waiting process have the mutex at once.
  ReleaseMutex(m);
  CloseHandle(m);
}

}  // namespace result_os

bool stderr_is_terminal() {
  DWORD mode;
  // GetConsoleMode succeeds only on a console handle, so a redirected stderr counts as no
  // terminal.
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
  // An existing name that is not a directory gets its own reason; other failures take the system's
  // text.
  reason = e == ERROR_ALREADY_EXISTS ? "it is a file, not a folder" : result_os::last_reason();
  return false;
}
