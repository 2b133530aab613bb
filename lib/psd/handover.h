// Blocks from a reading thread to a transforming one, in bounded memory: the
// reader waits while kQueued blocks are unread, and blocks are recycled.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace psd {

template <class Block>
class Handover {
 public:
  static constexpr std::size_t kQueued = 4;

  // Waits for room; false when the taker gave up.
  bool put(Block&& block) {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return full_.size() < kQueued || stop_; });
    if (stop_) return false;
    full_.push_back(std::move(block));
    cv_.notify_all();
    return true;
  }
  // Waits for a block; false when the reader is done and all was taken. The
  // block given back is kept for blank().
  bool take(Block& block) {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return !full_.empty() || done_; });
    if (full_.empty()) return false;
    spare_.push_back(std::move(block));
    block = std::move(full_.front());
    full_.pop_front();
    cv_.notify_all();
    return true;
  }
  // An empty block to fill, recycled where possible.
  Block blank() {
    std::lock_guard lock(m_);
    if (spare_.empty()) return {};
    Block b = std::move(spare_.back());
    spare_.pop_back();
    return b;
  }
  // The reader is done.
  void finish() {
    std::lock_guard lock(m_);
    done_ = true;
    cv_.notify_all();
  }
  // The taker gives up: the reader's next put() returns false.
  void stop() {
    std::lock_guard lock(m_);
    stop_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Block> full_;
  std::vector<Block> spare_;
  bool done_ = false;
  bool stop_ = false;
};

}  // namespace psd
