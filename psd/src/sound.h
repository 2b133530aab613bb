// Sound files (WAV, FLAC and the other formats of the sound-file library):
// one channel's samples as floating point in full-scale units, read in blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace psd {

class SoundReader {
 public:
  SoundReader();
  ~SoundReader();
  SoundReader(const SoundReader&) = delete;
  SoundReader& operator=(const SoundReader&) = delete;

  // Opens the file for its 1-based channel; false with error() set.
  bool open(const std::string& path, unsigned channel);
  double rate() const { return rate_; }
  // Reads up to max samples of the channel; 0 at the end or on an error.
  std::size_t read(double* out, std::size_t max);
  // Bytes of the file that the samples read so far stand for.
  std::uint64_t bytes_read() const;
  const std::string& error() const { return error_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  double rate_ = 0;
  std::string error_;
};

// False when this build has no sound-file support.
bool sound_supported();

}  // namespace psd
