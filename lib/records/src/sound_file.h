// Sound files (WAV, FLAC and the other formats of the sound-file library):
// frames of every channel, or of one, as floating point in full-scale units,
// read in blocks. Internal to the record reader (record.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace record {

class SoundFile {
 public:
  SoundFile();
  ~SoundFile();
  SoundFile(const SoundFile&) = delete;
  SoundFile& operator=(const SoundFile&) = delete;

  // Opens the file for its 1-based channel, or every channel when channel is
  // 0, refusing more than max_channels; false with error() set.
  bool open(const std::string& path, unsigned channel, std::size_t max_channels);
  double rate() const { return rate_; }
  // Channels a frame delivers: 1, or the file's count.
  std::size_t width() const { return width_; }
  // The file's own channel count.
  std::size_t file_channels() const { return file_channels_; }
  // Reads up to max frames (width() values each) into out; 0 at the end or
  // on an error.
  std::size_t read(double* out, std::size_t max);
  // Bytes of the file that the frames read so far stand for.
  std::uint64_t bytes_read() const;
  const std::string& error() const { return error_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  double rate_ = 0;
  std::size_t width_ = 0;
  std::size_t file_channels_ = 0;
  std::string error_;
};

bool sound_file_supported();

}  // namespace record
