// A build without the sound-file library: sound files are refused by name.
#include "sound_file.h"

namespace record {

struct SoundFile::Impl {};

SoundFile::SoundFile() = default;
SoundFile::~SoundFile() = default;

bool SoundFile::open(const std::string&, unsigned, std::size_t) {
  error_ = "this build reads no sound files";
  return false;
}
std::size_t SoundFile::read(double*, std::size_t) { return 0; }
std::uint64_t SoundFile::bytes_read() const { return 0; }
bool sound_file_supported() { return false; }

}  // namespace record
