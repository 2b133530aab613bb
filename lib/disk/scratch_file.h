// A temporary file of a tool's own, for data it writes once and reads back
// from the start (a record kept between two passes over it, so that its text
// is read only once): never seen by the user, gone when closed or when the
// process ends (disk_os.h, create_scratch).
#pragma once

#include <cstddef>
#include <string>

class ScratchFile {
 public:
  ScratchFile() = default;
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // False with error() when it cannot be made.
  bool open();
  // Appends bytes; false with error() when they cannot all be written (a
  // full disk).
  bool write(const void* data, std::size_t bytes);
  // Back to the start, for reading.
  bool rewind();
  // Reads exactly bytes; false at the end, or with error() on a failure.
  bool read(void* data, std::size_t bytes);
  const std::string& error() const { return error_; }

 private:
  int fd_ = -1;
  std::string error_;
};
