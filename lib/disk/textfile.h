// Files of the analysis: the time history, read in binary mode through a
// fixed buffer of its own, and the three result files, written in text mode
// (every line feed goes out as CR LF, on every platform) through fixed
// buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "result_file.h"

// The one way a file is read: a regular file opened for reading (a FIFO, a
// device or a folder is refused with the reason, and never waited on), read
// through a fixed buffer of its own.
class InFile {
 public:
  InFile() = default;
  ~InFile() { close(); }
  InFile(const InFile&) = delete;
  InFile& operator=(const InFile&) = delete;

  // Opens an existing regular file for reading; false (and closed) otherwise,
  // with the reason in error().
  bool open(const char* name);
  bool open(const std::string& name) { return open(name.c_str()); }
  // The same, taking a FIFO or pipe too: for what is read once from start to
  // end (a list of names from a process substitution). A device is refused.
  bool open_stream(const std::string& name);
  bool is_open() const { return fd_ >= 0; }
  // The file's size in bytes when it was opened.
  std::uint64_t size() const { return size_; }
  // Its size now, which may differ from size() when it was written to, cut
  // or replaced in place meanwhile; false when it cannot be told (a pipe).
  bool size_now(std::uint64_t& size) const;
  // Refills the buffer; returns the number of bytes now available from
  // data() (0 at end of file or on a read error).
  std::size_t fill();
  const char* data() const { return buf_ + pos_; }
  std::size_t avail() const { return len_ - pos_; }
  void advance(std::size_t n) { pos_ += n; }
  // How many bytes of the file come before data().
  std::uint64_t offset() const { return base_ + pos_; }
  // Copies up to n bytes into dst: what the buffer holds, then straight from
  // the file, so a large read costs no second copy. The number copied; 0 at
  // the end or on a read error.
  std::size_t read(char* dst, std::size_t n);
  // The next line, without its line feed (a CR before it is kept); false at
  // the end, when nothing is left.
  bool read_line(std::string& line);
  // The rest of the file appended to text; false on a read error.
  bool read_all(std::string& text);
  // Back to the start of the file, end-of-file state cleared.
  bool rewind();
  void close();
  // True when a read failed (rather than the file ending); error() says why.
  bool failed() const { return failed_; }
  // Why the open or a read failed.
  const std::string& error() const { return error_; }

  static constexpr std::size_t kBufSize = 1 << 16;

 private:
  void read_failed();
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::uint64_t base_ = 0;  // file offset of buf_[0]
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool eof_ = false;
  bool failed_ = false;
  std::string error_;
  char buf_[kBufSize];
};

class ResultFile;

class OutFile {
 public:
  // Creates or empties the file for writing; false (and closed) otherwise,
  // also when the name is a symbolic link or the file has a second name, so
  // that no other file is ever written through it.
  bool open(const char* name);
  // Writes into a result file of the caller's (which checks, closes and
  // renames it) instead of a file of its own.
  void open_into(ResultFile& result);
  bool is_open() const { return fd_ >= 0 || sink_ != nullptr; }
  // Room for a line of at most n characters (n < kBufSize), to be written in
  // place; end_line(k) then takes the first k of them and ends the line with
  // CR LF. While the file is not open, what is written there is dropped.
  char* line_space(std::size_t n);
  void end_line(std::size_t k);
  // Writes out the buffer and closes; false when any write or the close failed.
  // Into a result file, its own failures are the result file's to report.
  bool close();
  // Why the open, a write or the close failed: an errno value (ELOOP: the name
  // is a symbolic link; EMLINK: the file has a second name); 0 when none did.
  int error() const { return error_; }

  static constexpr std::size_t kBufSize = 1 << 16;

 private:
  void flush();
  int fd_ = -1;
  ResultFile* sink_ = nullptr;
  std::size_t len_ = 0;
  bool failed_ = false;
  int error_ = 0;
  char buf_[kBufSize];
};
