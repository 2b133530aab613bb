#include "result_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "fileio.h"
#include "result_file_os.h"

// ---------------------------------------------------------------------------
// The list of temporary files

namespace {

// A slot is free (0), being filled (1) or holds a name a handler may remove
// (2). A path longer than a slot is refused by the system anyway.
constexpr int kSlots = 256;
constexpr std::size_t kSlotName = 4096;
struct Slot {
  std::atomic<int> state{0};
  char name[kSlotName] = {};
};
// A megabyte that every program linking the core carries, quarn included,
// which never uses it. Initialised at compile time, it stays in untouched
// zero pages; left to a constructor at start-up (as an uninitialised name
// would make it), it costs every run 256 page faults.
constinit Slot temp_slots[kSlots];

static_assert(std::atomic<int>::is_always_lock_free, "the handlers read the list without a lock");

}  // namespace

int temp_list_add(const char* name) {
  const std::size_t n = std::strlen(name);
  if (n >= kSlotName) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = 0;
    if (temp_slots[i].state.compare_exchange_strong(expected, 1)) {
      std::memcpy(temp_slots[i].name, name, n + 1);
      temp_slots[i].state.store(2, std::memory_order_release);
      return i;
    }
  }
  return -1;
}

void temp_list_drop(int slot) {
  if (slot >= 0) temp_slots[slot].state.store(0, std::memory_order_release);
}

void temp_list_remove_all() {
  for (Slot& s : temp_slots) {
    if (s.state.load(std::memory_order_acquire) == 2) result_os::remove(s.name);
  }
}

// ---------------------------------------------------------------------------
// ResultFile

namespace {

// The folder part of a path, with its separator, or "" for a bare name.
std::string folder_of(const std::string& path) {
  const std::filesystem::path p(path);
  if (!p.has_parent_path()) return std::string();
  const std::string name = p.filename().string();
  return path.substr(0, path.size() - name.size());
}

// Twelve characters from a source no other process can predict: a name of
// the same length whatever the result's name, so that a long result name
// does not become too long as a temporary name.
std::string unguessable_name() {
  static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::random_device source;
  std::string s = ".quarn-";
  for (int i = 0; i < 12; ++i) {
    s += kDigits[source() % (sizeof kDigits - 1)];
  }
  return s;
}

}  // namespace

std::optional<FileId> file_id(const std::string& path) { return result_os::file_id(path); }

void ResultFile::init() { result_os::install_cleanup(); }

ResultFile::~ResultFile() { abandon(); }

bool ResultFile::open(const std::string& path) {
  abandon();
  path_ = path;
  failed_ = false;
  finished_ = false;
  len_ = 0;
  error_.clear();
  const std::string folder = folder_of(path);
  std::string reason;
  bool exists = false;
  for (int attempt = 0; attempt < 16; ++attempt) {
    temp_ = folder + unguessable_name();
    // On the list before it exists: a signal between the two finds nothing
    // to remove, never a file it does not know.
    slot_ = temp_list_add(temp_.c_str());
    fd_ = result_os::create_new(temp_.c_str(), exists, reason);
    if (fd_ >= 0) return true;
    temp_list_drop(slot_);
    slot_ = -1;
    if (!exists) break;
  }
  error_ = "cannot create a file in the folder of " + path + ": " + reason;
  temp_.clear();
  return false;
}

void ResultFile::flush() {
  std::size_t done = 0;
  while (!failed_ && done < len_) {
    const long put = fileio::write_some(fd_, buf_ + done, len_ - done);
    if (put <= 0) {
      failed_ = true;
      error_ = "cannot write " + path_ + ": " + std::strerror(put < 0 ? errno : ENOSPC);
      break;
    }
    done += static_cast<std::size_t>(put);
  }
  len_ = 0;
}

void ResultFile::write(const char* s, std::size_t n) {
  if (fd_ < 0) return;
  while (n != 0) {
    if (len_ == kBufSize) flush();
    const std::size_t take = n < kBufSize - len_ ? n : kBufSize - len_;
    std::memcpy(buf_ + len_, s, take);
    len_ += take;
    s += take;
    n -= take;
  }
}

bool ResultFile::finish() {
  if (fd_ < 0) return false;
  flush();
  const int fd = fd_;
  fd_ = -1;
  if (!fileio::close(fd) && !failed_) {
    failed_ = true;
    error_ = "cannot write " + path_ + ": " + std::strerror(errno);
  }
  if (failed_) {
    abandon();
    return false;
  }
  finished_ = true;
  return true;
}

bool ResultFile::install() {
  if (!finished_) return false;
  if (!replace_file(temp_.c_str(), path_.c_str())) {
    error_ = "cannot replace " + path_ + ": " + result_os::last_reason();
    abandon();
    return false;
  }
  temp_list_drop(slot_);
  slot_ = -1;
  temp_.clear();
  finished_ = false;
  return true;
}

bool ResultFile::commit() { return finish() && install(); }

void ResultFile::abandon() {
  if (fd_ >= 0) {
    fileio::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) result_os::remove(temp_.c_str());
  temp_list_drop(slot_);
  slot_ = -1;
  temp_.clear();
  finished_ = false;
}

// ---------------------------------------------------------------------------
// ResultSet

ResultSet::ResultSet(std::vector<std::string> paths) : paths_(std::move(paths)) {
  for (std::size_t i = 0; i < paths_.size(); ++i) files_.push_back(std::make_unique<ResultFile>());
}

bool ResultSet::open() {
  for (std::size_t i = 0; i < paths_.size(); ++i) {
    if (!files_[i]->open(paths_[i])) {
      error_ = files_[i]->error();
      abandon();
      return false;
    }
  }
  return true;
}

void ResultSet::abandon() {
  for (auto& f : files_) f->abandon();
}

bool ResultSet::commit() {
  for (auto& f : files_) {
    if (!f->finish()) {
      error_ = f->error();
      abandon();
      return false;
    }
  }
  std::string reason;
  const std::string folder = paths_.empty() ? std::string() : folder_of(paths_[0]);
  const std::intptr_t lock = result_os::lock_folder(folder, reason);
  if (lock < 0) {
    error_ = "cannot lock the folder " + (folder.empty() ? std::string(".") : folder) +
             " for its results: " + reason;
    abandon();
    return false;
  }
  std::size_t done = 0;
  while (done < files_.size() && files_[done]->install()) ++done;
  result_os::unlock_folder(lock);
  if (done == files_.size()) return true;

  error_ = files_[done]->error();
  abandon();
  if (done > 0) {
    // Say which results now come from which run.
    std::string fresh;
    std::string earlier;
    for (std::size_t i = 0; i < paths_.size(); ++i) {
      std::string& list = i < done ? fresh : earlier;
      list += (list.empty() ? "" : ", ") + paths_[i];
    }
    error_ += "; " + fresh + (done == 1 ? " is" : " are") + " from this run, " + earlier +
              (paths_.size() - done == 1 ? " is" : " are") + " from an earlier run or missing";
  }
  return false;
}
