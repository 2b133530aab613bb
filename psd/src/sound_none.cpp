// A build without the sound-file library: sound files are refused by name.
#include "sound.h"

namespace psd {

struct SoundReader::Impl {};

SoundReader::SoundReader() = default;
SoundReader::~SoundReader() = default;

bool SoundReader::open(const std::string&, unsigned) {
  error_ = "this build of quarn-psd reads no sound files";
  return false;
}
std::size_t SoundReader::read(double*, std::size_t) { return 0; }
std::uint64_t SoundReader::bytes_read() const { return 0; }
bool sound_supported() { return false; }

}  // namespace psd
