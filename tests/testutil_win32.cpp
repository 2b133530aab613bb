// The harness's Windows side: the scratch directory's creation, the console
// capture, and the run of a program as a process with no console, its
// standard input, output and error in files.
#include "testutil.h"

#include "console.h"

#include <windows.h>

namespace testutil {

TempDir::TempDir() {
  char base[MAX_PATH + 1];
  const DWORD n = GetTempPathA(sizeof base, base);
  if (n == 0 || n > MAX_PATH) {
    ADD_FAILURE() << "no temporary directory";
    return;
  }
  for (unsigned k = 0; k < 1000; ++k) {
    const std::string path = std::string(base) + "quarn-test-" +
                             std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(GetTickCount() + k);
    if (CreateDirectoryA(path.c_str(), nullptr)) {
      path_ = path;
      return;
    }
  }
  ADD_FAILURE() << "cannot create a scratch directory in " << base;
}

namespace {

// A file that goes when its last handle is closed, inherited by the program.
HANDLE scratch_file() {
  char base[MAX_PATH + 1];
  char name[MAX_PATH + 1];
  if (GetTempPathA(sizeof base, base) == 0 || GetTempFileNameA(base, "qrn", 0, name) == 0) {
    return INVALID_HANDLE_VALUE;
  }
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateFileA(name, GENERIC_READ | GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

std::string read_back(HANDLE h) {
  std::string all;
  SetFilePointer(h, 0, nullptr, FILE_BEGIN);
  char buf[1 << 16];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) all.append(buf, got);
  return all;
}

// The console text of a Windows program ends its lines in CR LF; the
// expected dialogue is written with line feeds. A bare line feed is a fault.
std::string from_text_mode(const std::string& text, const char* what) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
      ADD_FAILURE() << what << ": a line feed without its carriage return at byte " << i;
    }
    plain += text[i];
  }
  return plain;
}

// One command line from argv, each argument quoted as the C runtime splits
// them again: backslashes doubled before a quote, quotes escaped.
std::string command_line(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& a : argv) {
    if (!line.empty()) line += ' ';
    line += '"';
    std::size_t backslashes = 0;
    for (const char c : a) {
      if (c == '\\') {
        ++backslashes;
      } else {
        if (c == '"') line.append(backslashes + 1, '\\');
        backslashes = 0;
      }
      line += c;
    }
    line.append(backslashes, '\\');
    line += '"';
  }
  return line;
}

}  // namespace

std::string console_of(const std::function<void()>& f) {
  console_flush();
  const HANDLE caught = scratch_file();
  if (caught == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "no temporary file for the console";
    return {};
  }
  const HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, caught);
  f();
  console_flush();
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  const std::string said = read_back(caught);
  CloseHandle(caught);
  return from_text_mode(said, "console");
}

RunResult run_program(const std::vector<std::string>& argv, const std::string& dir,
                      const std::string& input, int timeout_ms, bool output_unread) {
  RunResult r;
  const HANDLE in = scratch_file();
  const HANDLE err = scratch_file();
  HANDLE out = INVALID_HANDLE_VALUE;
  if (output_unread) {
    // Nobody will ever read standard output: every write to it fails.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE reader = nullptr;
    if (CreatePipe(&reader, &out, &sa, 0)) CloseHandle(reader);
  } else {
    out = scratch_file();
  }
  if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "cannot set up the run: error " << GetLastError();
    return r;
  }
  DWORD put = 0;
  if (!input.empty()) WriteFile(in, input.data(), static_cast<DWORD>(input.size()), &put, nullptr);
  SetFilePointer(in, 0, nullptr, FILE_BEGIN);

  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  std::string command = command_line(argv);
  // No console at all: quarn's closing key wait must end at once. Wine on a
  // busy machine now and then fails a start with an internal error (1359)
  // before the program runs at all: such a start is tried again.
  bool started = false;
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    if (attempt > 0) Sleep(200);
    started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS,
                             nullptr, dir.c_str(), &si, &pi) != 0;
    if (!started && GetLastError() != ERROR_INTERNAL_ERROR) break;
  }
  if (!started) {
    ADD_FAILURE() << "cannot start " << command << ": error " << GetLastError();
  } else {
    if (WaitForSingleObject(pi.hProcess, static_cast<DWORD>(timeout_ms)) != WAIT_OBJECT_0) {
      TerminateProcess(pi.hProcess, 9);
      WaitForSingleObject(pi.hProcess, INFINITE);
      r.timed_out = true;
    }
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    r.status = static_cast<int>(code & 0xff);  // as a POSIX shell would see it
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    if (!output_unread) r.out = from_text_mode(read_back(out), "standard output");
    r.err = from_text_mode(read_back(err), "standard error");
  }
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  return r;
}

}  // namespace testutil
