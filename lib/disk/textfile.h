// Files of the analysis: the time history, read in binary mode through a
// fixed buffer of its own, and the three result files, written in text mode
// (every line feed goes out as CR LF, on every platform) through fixed
// buffers.
#pragma once

#include <cstddef>
#include <cstdint>

// True when both names reach one existing file (the same name, a symbolic
// link or a hard link to it); false when either does not exist.
bool same_file(const char* a, const char* b);

class InFile {
 public:
  // Opens an existing regular file for reading; false (and closed) otherwise.
  bool open(const char* name);
  bool is_open() const { return fd_ >= 0; }
  // The file's size in bytes when it was opened.
  std::size_t size() const { return size_; }
  // Refills the buffer; returns the number of bytes now available from
  // data() (0 at end of file or on a read error).
  std::size_t fill();
  const char* data() const { return buf_ + pos_; }
  std::size_t avail() const { return len_ - pos_; }
  void advance(std::size_t n) { pos_ += n; }
  // How many bytes of the file come before data().
  std::uint64_t offset() const { return base_ + pos_; }
  // Back to the start of the file, end-of-file state cleared.
  bool rewind();
  void close();

  static constexpr std::size_t kBufSize = 1 << 16;

 private:
  int fd_ = -1;
  std::size_t size_ = 0;
  std::uint64_t base_ = 0;  // file offset of buf_[0]
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool eof_ = false;
  char buf_[kBufSize];
};

class ResultFile;

class OutFile {
 public:
  // Creates or empties the file for writing; false (and closed) otherwise,
  // also when the name is a symbolic link or the file has a second name (see
  // fileio::create), so that no other file is ever written through it.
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
