/*
 * Spool writes each first-pass block to a scratch file as a count, the times, then each channel's
 * samples. A scratch file that fails to open or to take a write is dropped, so whole() becomes
 * false. Pass reads the blocks back in that order when the spool is whole and can rewind;
 * otherwise it opens the record again.
 */
#include "spool.h"

#include "excerpt.h"

namespace srs {

void Spool::begin(std::size_t channels) {
  channels_ = channels;
  file_ = std::make_unique<ScratchFile>();
  // With no file, keep does nothing and every later pass reads the record again.
  if (!file_->open()) file_.reset();
}

void Spool::keep(const std::vector<std::vector<double>>& block, const std::vector<double>& times,
                 std::size_t n) {
  if (file_ == nullptr) return;
  const std::uint64_t count = n;
  bool ok = file_->write(&count, sizeof count) && file_->write(times.data(), n * sizeof(double));
  for (std::size_t c = 0; ok && c < channels_; ++c) {
    // block must hold at least channels_ columns of n samples each.
    ok = file_->write(block[c].data(), n * sizeof(double));
  }
  if (!ok) file_.reset();
}

Pass::Pass(Spool& spool, const std::string& path, const record::Options& opt) : path_(path) {
  if (spool.whole() && spool.file_->rewind()) {
    file_ = spool.file_.get();
    channels_ = spool.channels_;
    return;
  }
  if (!rec_.open(path, opt)) error_ = rec_.error();
}

std::size_t Pass::read(std::vector<std::vector<double>>& out, std::vector<double>& times,
                       std::size_t max) {
  if (file_ == nullptr) {
    const std::size_t n = rec_.read(out, times, max);
    // A return of 0 with no error is the record's end.
    if (n == 0 && !rec_.error().empty()) error_ = rec_.error();
    return n;
  }
  // The blocks were kept as the first pass read them, each of at most the
  // size every pass asks for.
  std::uint64_t count = 0;
  if (!file_->read(&count, sizeof count)) {
    // A count that cannot be read and leaves no file error is the end of the blocks.
    if (!file_->error().empty()) error_ = escaped(path_) + ": " + file_->error();
    return 0;
  }
  const auto n = static_cast<std::size_t>(count);
  times.resize(n);
  out.resize(channels_);
  // A count above max is taken as a damaged file and reported as an error.
  bool ok = n <= max && file_->read(times.data(), n * sizeof(double));
  for (std::size_t c = 0; ok && c < channels_; ++c) {
    out[c].resize(n);
    ok = file_->read(out[c].data(), n * sizeof(double));
  }
  if (!ok) {
    error_ = escaped(path_) + ": " +
             (file_->error().empty() ? std::string("a scratch file: it ends short") : file_->error());
    return 0;
  }
  return n;
}

}  // namespace srs
