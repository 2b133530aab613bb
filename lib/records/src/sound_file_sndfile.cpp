#include <sndfile.h>

#include <algorithm>
#include <vector>

#include "sound_file.h"
#include "textfile.h"

namespace record {
namespace {

constexpr std::size_t kFrameValues = 65536;

}  // namespace

struct SoundFile::Impl {
  SNDFILE* file = nullptr;
  SF_INFO info{};
  unsigned channel = 0;  // 1-based; 0 every channel
  std::vector<double> frames;
  std::uint64_t frames_read = 0;
  ~Impl() {
    if (file != nullptr) sf_close(file);
  }
};

SoundFile::SoundFile() = default;
SoundFile::~SoundFile() = default;

bool SoundFile::open(const std::string& path, unsigned channel, std::size_t max_channels) {
  impl_ = std::make_unique<Impl>();
  {
    // Through the disk library first, for its checks: a FIFO or a device is
    // refused with the reason, never waited on.
    InFile probe;
    if (!probe.open(path)) {
      error_ = probe.error();
      return false;
    }
  }
  impl_->file = sf_open(path.c_str(), SFM_READ, &impl_->info);
  if (impl_->file == nullptr) {
    error_ = sf_strerror(nullptr);
    return false;
  }
  const int channels = impl_->info.channels;
  if (channels < 1) {
    error_ = "the file has no channels";
    return false;
  }
  file_channels_ = static_cast<std::size_t>(channels);
  if (channel > file_channels_) {
    error_ = "no channel " + std::to_string(channel) + " (the file has " +
             std::to_string(channels) + ")";
    return false;
  }
  // A frame of every channel is read even for one of them: the frame buffer
  // grows with the count, which is bounded so that memory stays small.
  if (file_channels_ > max_channels) {
    error_ = std::to_string(channels) + " channels: more than the " +
             std::to_string(max_channels) + " a file may have";
    return false;
  }
  impl_->channel = channel;
  width_ = channel == 0 ? file_channels_ : 1;
  rate_ = static_cast<double>(impl_->info.samplerate);
  // Integer samples scaled to full scale 1.0, as floating-point files are.
  sf_command(impl_->file, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
  return true;
}

std::size_t SoundFile::read(double* out, std::size_t max) {
  const std::size_t channels = file_channels_;
  double* frames = out;
  if (impl_->channel != 0) {
    // Every channel's frame is read for one channel: the buffer is kept to a
    // fixed number of values, whatever the count.
    max = std::max<std::size_t>(1, std::min(max, kFrameValues / channels));
    impl_->frames.resize(max * channels);
    frames = impl_->frames.data();
  }
  const sf_count_t got = sf_readf_double(impl_->file, frames, static_cast<sf_count_t>(max));
  if (got <= 0) {
    if (sf_error(impl_->file) != SF_ERR_NO_ERROR) error_ = sf_strerror(impl_->file);
    return 0;
  }
  const auto n = static_cast<std::size_t>(got);
  if (impl_->channel != 0) {
    for (std::size_t i = 0; i < n; ++i) out[i] = frames[i * channels + impl_->channel - 1];
  }
  impl_->frames_read += n;
  return n;
}

std::uint64_t SoundFile::bytes_read() const {
  return impl_ ? impl_->frames_read * file_channels_ * 2u : 0u;
}

bool sound_file_supported() { return true; }

}  // namespace record
