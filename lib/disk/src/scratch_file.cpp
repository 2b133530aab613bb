/*
 * A scratch file that is written, rewound and then read back. It is created under a new
 * unguessable name, and its descriptor is held until destruction. Each failing call records its
 * reason in error_ with a common prefix.
 */
#include "scratch_file.h"

#include <cerrno>
#include <cstring>

#include "disk_os.h"
#include "unguessable.h"

ScratchFile::~ScratchFile() {
  if (fd_ >= 0) disk_os::close(fd_);
}

bool ScratchFile::open() {
  std::string reason;
  // Up to 16 fresh names are tried until one is created; reason keeps the last failure.
  for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
    fd_ = disk_os::create_scratch(unguessable_name(), reason);
  }
  if (fd_ < 0) error_ = "a scratch file: " + reason;
  return fd_ >= 0;
}

bool ScratchFile::write(const void* data, std::size_t bytes) {
  if (fd_ < 0) return false;
  if (disk_os::write_all(fd_, static_cast<const char*>(data), bytes)) return true;
  error_ = std::string("a scratch file: ") + std::strerror(errno);
  return false;
}

bool ScratchFile::rewind() {
  if (fd_ >= 0 && disk_os::rewind(fd_)) return true;
  error_ = "a scratch file: cannot go back to its start";
  return false;
}

bool ScratchFile::read(void* data, std::size_t bytes) {
  char* at = static_cast<char*>(data);
  while (fd_ >= 0 && bytes > 0) {
    const long got = disk_os::read_some(fd_, at, bytes);
    if (got < 0) {
      error_ = std::string("a scratch file: ") + std::strerror(errno);
      return false;
    }
    // End of file before all the bytes arrived gives false, with error_ left as it was.
    if (got == 0) return false;
    at += got;
    bytes -= static_cast<std::size_t>(got);
  }
  return bytes == 0;
}
