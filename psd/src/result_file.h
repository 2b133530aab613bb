// A result file that replaces an earlier one only when it is complete: written
// to a temporary name in the same folder, renamed over the result at the end.
// A failure at any step removes the temporary file and leaves the earlier
// result as it was.
#pragma once

#include <cstddef>
#include <string>

class ResultFile {
 public:
  ResultFile() = default;
  ~ResultFile();  // abandons an uncommitted file
  ResultFile(const ResultFile&) = delete;
  ResultFile& operator=(const ResultFile&) = delete;

  // Creates the temporary file beside path; false with error() set.
  bool open(const std::string& path);
  // Appends bytes; failures are remembered for commit.
  void write(const char* s, std::size_t n);
  void write(const std::string& s) { write(s.data(), s.size()); }
  // Writes out, closes and renames onto the path; false with error() set (the
  // temporary file is gone then).
  bool commit();
  void abandon();
  // What failed, with the system's reason.
  const std::string& error() const { return error_; }

  // The permissions of new files follow the process's file-creation mask:
  // call once before any thread opens a file.
  static void init();

  // The platform's part (result_file_posix.cpp, result_file_win32.cpp).
  // Creates a new file of a name of its own beside `path` and returns its
  // descriptor with the name in `temp`; -1 with `reason` set when it cannot.
  static int create_temp(const std::string& path, std::string& temp, std::string& reason);
  // Removes the named file, if it is there.
  static void remove_temp(const std::string& temp);

 private:
  void flush();
  static constexpr std::size_t kBufSize = std::size_t{1} << 16;
  int fd_ = -1;
  std::string path_;
  std::string temp_;
  std::string error_;
  bool failed_ = false;
  std::size_t len_ = 0;
  char buf_[kBufSize];
};

// True when standard error is a terminal (progress lines are for people).
bool stderr_is_terminal();

// Creates the folder if it does not exist; false with reason set otherwise.
bool make_folder(const std::string& path, std::string& reason);
