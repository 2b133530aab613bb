/*
 * Reads one channel of a sound file through libsndfile. open checks the 1-based channel and turns
 * on normalisation to doubles. read pulls interleaved frames into frames and copies out the chosen
 * channel, and frames_read feeds bytes_read.
 */
#include <sndfile.h>

#include <vector>

#include "sound.h"

namespace psd {

struct SoundReader::Impl {
  SNDFILE* file = nullptr;
  SF_INFO info{};
  unsigned channel = 0;  // 0-based
  std::vector<double> frames;
  std::uint64_t frames_read = 0;
  std::uint64_t size = 0;
  ~Impl() {
    if (file != nullptr) sf_close(file);
  }
};

SoundReader::SoundReader() = default;
SoundReader::~SoundReader() = default;

bool SoundReader::open(const std::string& path, unsigned channel) {
  // A fresh Impl each time; the destructor of the previous one closes its file.
  impl_ = std::make_unique<Impl>();
  impl_->file = sf_open(path.c_str(), SFM_READ, &impl_->info);
  if (impl_->file == nullptr) {
    // With a null handle, sf_strerror reports why the last sf_open failed.
    error_ = sf_strerror(nullptr);
    return false;
  }
  const int channels = impl_->info.channels;
  if (channel < 1 || static_cast<long>(channel) > channels) {
    error_ = "no channel " + std::to_string(channel) + " (the file has " +
             std::to_string(channels) + ")";
    return false;
  }
  impl_->channel = channel - 1;
  rate_ = static_cast<double>(impl_->info.samplerate);
  // Integer samples scaled to full scale 1.0, as floating-point files are.
  sf_command(impl_->file, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
  impl_->size = static_cast<std::uint64_t>(impl_->info.frames);
  return true;
}

std::size_t SoundReader::read(double* out, std::size_t max) {
  // Requires a successful open. For 2 channels and channel 2 (index 1), sample i is frames[2*i +
  // 1].
  const auto channels = static_cast<std::size_t>(impl_->info.channels);
  impl_->frames.resize(max * channels);
  const sf_count_t got =
      sf_readf_double(impl_->file, impl_->frames.data(), static_cast<sf_count_t>(max));
  if (got <= 0) {
    if (sf_error(impl_->file) != SF_ERR_NO_ERROR) error_ = sf_strerror(impl_->file);
    return 0;
  }
  const auto n = static_cast<std::size_t>(got);
  for (std::size_t i = 0; i < n; ++i) out[i] = impl_->frames[i * channels + impl_->channel];
  impl_->frames_read += n;
  return n;
}

std::uint64_t SoundReader::bytes_read() const {
  // Counts two bytes per sample on every channel, so 1000 stereo frames give 4000.
  return impl_ ? impl_->frames_read * static_cast<std::uint64_t>(impl_->info.channels) * 2u : 0u;
}

bool sound_supported() { return true; }

}  // namespace psd
