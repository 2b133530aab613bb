#include "result_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>

#include "disk_os.h"
#include "unguessable.h"

// A folder held open for the results written in it.
struct OpenFolder {
  disk_os::Folder folder;
  OpenFolder() = default;
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  ~OpenFolder() { disk_os::close_folder(folder); }
};

// ---------------------------------------------------------------------------
// The list of temporary files

namespace {

// A slot is free (0), being filled (1) or holds a name a handler may remove
// (2). A path longer than a slot is refused by the system anyway.
constexpr int kSlots = 256;
constexpr std::size_t kSlotName = 4096;
struct Slot {
  std::atomic<int> state{0};
  std::intptr_t folder = -1;
  std::size_t leaf_at = 0;
  char name[kSlotName] = {};
};
// A megabyte that every program linking the core carries, quarn included,
// which never uses it. Initialised at compile time, it stays in untouched
// zero pages; left to a constructor at start-up (as an uninitialised name
// would make it), it costs every run 256 page faults.
constinit Slot temp_slots[kSlots];

// How many threads are in a step a handler must not cut (creating a
// temporary file, renaming a set into place), and whether a signal is ending
// the process. A handler waits for those steps to end; a step not begun when
// the signal came is not begun at all (see Step). Sequentially consistent,
// both: each side writes its own and then reads the other's, so at least one
// sees the other.
constinit std::atomic<int> installing{0};
constinit std::atomic<bool> ending{false};

static_assert(std::atomic<int>::is_always_lock_free, "the handlers read the list without a lock");
static_assert(std::atomic<bool>::is_always_lock_free, "the handlers read the list without a lock");

}  // namespace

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

int temp_list_add(std::intptr_t folder, const std::string& path, std::size_t leaf_at) {
  const std::size_t n = path.size();
  if (n >= kSlotName) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = 0;
    if (temp_slots[i].state.compare_exchange_strong(expected, 1)) {
      std::memcpy(temp_slots[i].name, path.c_str(), n + 1);
      temp_slots[i].folder = folder;
      temp_slots[i].leaf_at = leaf_at;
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
  ending.store(true);
  while (installing.load() != 0) disk_os::pause_briefly();
  for (Slot& s : temp_slots) {
    if (s.state.load(std::memory_order_acquire) == 2) {
      disk_os::remove_in(s.folder, s.name, s.name + s.leaf_at);
    }
  }
}

// ---------------------------------------------------------------------------
// Folders

namespace {

// The folder part of a path, with its separator, or "" for a bare name.
std::string folder_of(const std::string& path) {
  const std::filesystem::path p(path);
  if (!p.has_parent_path()) return std::string();
  const std::string name = p.filename().string();
  return path.substr(0, path.size() - name.size());
}

bool is_separator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

// The folder's path as it is opened and known: no trailing separator (one
// would have a link at the last name followed), "." for the working folder.
std::string folder_key(std::string folder) {
  // A drive's root keeps its separator ("C:" alone is that drive's working
  // folder).
  while (folder.size() > 1 && is_separator(folder.back()) && folder[folder.size() - 2] != ':') {
    folder.pop_back();
  }
  return folder.empty() ? std::string(".") : folder;
}

// The folders the run has written in, each opened the first time and kept
// open to the end, so that the folder a run began in is the one it goes on
// in. Bounded: a run over more folders opens the rest for each result.
std::mutex folders_mutex;
std::map<std::string, std::shared_ptr<const OpenFolder>> open_folders;
constexpr std::size_t kKeptFolders = 64;

std::shared_ptr<const OpenFolder> folder_for(const std::string& key, std::string& reason) {
  const std::lock_guard lock(folders_mutex);
  const auto it = open_folders.find(key);
  if (it != open_folders.end()) return it->second;
  auto f = std::make_shared<OpenFolder>();
  if (!disk_os::open_folder(nullptr, key, false, f->folder, reason)) return nullptr;
  if (open_folders.size() < kKeptFolders) open_folders.emplace(key, f);
  return f;
}

// A folder of the program's own inside a kept one: `key` opened as a name in
// its parent, never through a link at that name. Not kept (there may be one
// for each input); opened once for each set.
std::shared_ptr<const OpenFolder> own_folder_for(const std::string& key, std::string& reason) {
  const std::filesystem::path p(key);
  const std::string leaf = p.filename().string();
  if (leaf.empty() || leaf == "." || leaf == "..") return folder_for(key, reason);
  const std::shared_ptr<const OpenFolder> parent =
      folder_for(folder_key(key.substr(0, key.size() - leaf.size())), reason);
  if (!parent) return nullptr;
  auto f = std::make_shared<OpenFolder>();
  if (!disk_os::open_folder(&parent->folder, leaf, true, f->folder, reason)) return nullptr;
  return f;
}


// The ending signals held back in this thread, and the handlers told to wait,
// for as long as the object lives; engaged() is false when a signal is
// already ending the process, and then nothing should be begun.
class Step {
 public:
  Step() {
    disk_os::hold_ending_signals();
    installing.fetch_add(1);
    if (ending.load()) {
      installing.fetch_sub(1);
      engaged_ = false;
    }
  }
  ~Step() {
    if (engaged_) installing.fetch_sub(1);
    disk_os::allow_ending_signals();
  }
  Step(const Step&) = delete;
  Step& operator=(const Step&) = delete;
  bool engaged() const { return engaged_; }

 private:
  bool engaged_ = true;
};

}  // namespace

bool make_folder(const std::string& path, std::string& reason) {
  if (!disk_os::make_folder(nullptr, path, reason)) return false;
  // Kept open from now on; a folder that cannot be opened fails here.
  return folder_for(folder_key(path), reason) != nullptr;
}

bool make_own_folder(const std::string& path, std::string& reason) {
  const std::string key = folder_key(path);
  const std::filesystem::path p(key);
  const std::string leaf = p.filename().string();
  if (leaf.empty() || leaf == "." || leaf == "..") return make_folder(path, reason);
  const std::shared_ptr<const OpenFolder> parent =
      folder_for(folder_key(key.substr(0, key.size() - leaf.size())), reason);
  return parent && disk_os::make_folder(&parent->folder, leaf, reason);
}

std::optional<FileId> file_id(const std::string& path) { return disk_os::file_id(path); }

bool same_file(const char* a, const char* b) {
  const std::optional<FileId> ia = file_id(a);
  return ia && ia == file_id(b);
}

bool stderr_is_terminal() { return disk_os::stderr_is_terminal(); }

// ---------------------------------------------------------------------------
// ResultFile

void ResultFile::init() { disk_os::install_cleanup(); }

ResultFile::~ResultFile() { abandon(); }

bool ResultFile::open(const std::string& path) {
  std::string reason;
  std::shared_ptr<const OpenFolder> folder = folder_for(folder_key(folder_of(path)), reason);
  if (!folder) {
    abandon();
    path_ = path;
    error_ = "cannot create a file in the folder of " + path + ": " + reason;
    return false;
  }
  return open(path, std::move(folder));
}

bool ResultFile::open(const std::string& path, std::shared_ptr<const OpenFolder> folder) {
  abandon();
  path_ = path;
  failed_ = false;
  finished_ = false;
  len_ = 0;
  error_.clear();
  folder_ = std::move(folder);
  const std::string prefix = folder_of(path);
  std::string reason;
  bool exists = false;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string leaf = unguessable_name();
    temp_ = prefix + leaf;
    leaf_at_ = prefix.size();
    // On the list before it exists, and made while no handler runs its
    // clean-up: a signal finds either no file or a file it knows.
    const Step guard;
    if (!guard.engaged()) {
      reason = "the run is ending";
      break;
    }
    slot_ = temp_list_add(folder_->folder.handle, temp_, leaf_at_);
    fd_ = disk_os::create_new(folder_->folder, leaf.c_str(), exists, reason);
    if (fd_ >= 0) return true;
    temp_list_drop(slot_);
    slot_ = -1;
    if (!exists) break;
  }
  error_ = "cannot create a file in the folder of " + path + ": " + reason;
  temp_.clear();
  folder_.reset();
  return false;
}

void ResultFile::flush() {
  if (!failed_ && len_ != 0 && !disk_os::write_all(fd_, buf_, len_)) {
    failed_ = true;
    error_ = "cannot write " + path_ + ": " + std::strerror(errno);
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
  if (!disk_os::close(fd) && !failed_) {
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
  std::string reason;
  if (!disk_os::rename_in(folder_->folder, temp_.c_str() + leaf_at_, path_.c_str() + leaf_at_,
                          reason)) {
    error_ = "cannot replace " + path_ + ": " + reason;
    abandon();
    return false;
  }
  temp_list_drop(slot_);
  slot_ = -1;
  temp_.clear();
  folder_.reset();
  finished_ = false;
  return true;
}

bool ResultFile::commit() {
  if (!finish()) return false;
  const Step guard;
  if (!guard.engaged()) {
    abandon();
    return false;
  }
  return install();
}

std::string ResultFile::install_together(std::initializer_list<ResultFile*> files) {
  std::string error;
  {
    const Step guard;
    if (!guard.engaged()) error = "the run was ended before its results were installed";
    for (ResultFile* f : files) {
      if (error.empty() && !f->install()) error = f->error();
    }
  }
  for (ResultFile* f : files) f->abandon();
  return error;
}

void ResultFile::abandon() {
  if (fd_ >= 0) {
    disk_os::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) disk_os::remove_in(folder_->folder.handle, temp_.c_str(), temp_.c_str() + leaf_at_);
  temp_list_drop(slot_);
  slot_ = -1;
  temp_.clear();
  folder_.reset();
  finished_ = false;
}

// ---------------------------------------------------------------------------
// ResultSet

ResultSet::ResultSet(std::vector<std::string> paths, bool own_folder)
    : paths_(std::move(paths)), own_folder_(own_folder) {
  for (std::size_t i = 0; i < paths_.size(); ++i) files_.push_back(std::make_unique<ResultFile>());
}

bool ResultSet::open() {
  abandon();
  if (paths_.empty()) return true;
  // Every name first: a set that cannot be installed whole is not begun.
  const std::string prefix = folder_of(paths_[0]);
  for (const std::string& p : paths_) {
    const std::string other = folder_of(p);
    if (other != prefix && !same_file(folder_key(other).c_str(), folder_key(prefix).c_str())) {
      error_ = "cannot write " + p + " with " + paths_[0] + ": they are in different folders";
      return false;
    }
  }
  std::string reason;
  const std::string key = folder_key(prefix);
  folder_ = own_folder_ ? own_folder_for(key, reason) : folder_for(key, reason);
  if (!folder_) {
    error_ = "cannot create a file in the folder of " + paths_[0] + ": " + reason;
    return false;
  }
  const std::size_t longest = disk_os::name_max(folder_->folder);
  for (const std::string& p : paths_) {
    if (p.size() - folder_of(p).size() > longest) {
      error_ = "cannot write " + p + ": the name is longer than the " + std::to_string(longest) +
               " characters its folder takes";
      folder_.reset();
      return false;
    }
  }
  for (std::size_t i = 0; i < paths_.size(); ++i) {
    if (!files_[i]->open(paths_[i], folder_)) {
      error_ = files_[i]->error();
      abandon();
      return false;
    }
  }
  return true;
}

void ResultSet::abandon() {
  for (auto& f : files_) f->abandon();
  folder_.reset();
}

bool ResultSet::commit() {
  for (auto& f : files_) {
    if (!f->finish()) {
      error_ = f->error();
      abandon();
      return false;
    }
  }
  if (!folder_) return paths_.empty();
  std::string reason;
  const std::intptr_t lock = disk_os::lock_folder(folder_->folder, reason);
  if (lock < 0) {
    error_ = "cannot lock the folder " + folder_->folder.path + " for its results: " + reason;
    abandon();
    return false;
  }
  std::size_t done = 0;
  {
    const Step guard;
    if (guard.engaged()) {
      while (done < files_.size() && files_[done]->install()) ++done;
    }
  }
  disk_os::unlock_folder(lock);
  if (done == files_.size()) {
    folder_.reset();
    return true;
  }

  error_ = files_[done]->error();
  if (error_.empty()) error_ = "the run was ended before " + paths_[done] + " was installed";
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
