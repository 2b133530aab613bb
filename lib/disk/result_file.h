// Result files. Every result replaces an earlier one only when it is
// complete: it is written to a temporary file created in the result's own
// folder under a name nobody can guess (exclusively: a file or a link of
// that name already there is never opened), every write and the close are
// checked, and then it is renamed over the result in one step. A failure at
// any step removes the temporary file and leaves the earlier result as it
// was, and so does a signal that ends the process (SIGINT, SIGTERM, SIGHUP,
// SIGPIPE, SIGXFSZ; Ctrl+C or a closed console window on Windows): the
// temporary files of the process are removed, then it ends as the signal
// asks.
//
// The folder is opened once, and the temporary file is created, renamed and
// removed through that open folder, never by its path again: a folder
// renamed, or swapped for a link, while a run writes into it changes nothing
// (on Windows the open folder cannot be renamed or removed at all). A folder
// the program made itself is opened without following a link at its name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What tells one file from another whatever its names: the device and the
// inode, or the volume serial number and the file index on Windows. Two
// names reach one file (the same name, a symbolic link, a hard link, another
// spelling of the path) exactly when their identities are equal.
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool operator==(const FileId&) const = default;
};

// The identity of the file that path reaches (links followed); none when it
// does not exist or cannot be looked at.
std::optional<FileId> file_id(const std::string& path);

// True when both names reach one existing file (the same name, a symbolic
// link or a hard link to it); false when either does not exist.
bool same_file(const char* a, const char* b);

struct OpenFolder;

class ResultFile {
 public:
  ResultFile() = default;
  ~ResultFile();  // abandons an uncommitted file
  ResultFile(const ResultFile&) = delete;
  ResultFile& operator=(const ResultFile&) = delete;

  // Creates the temporary file beside path; false with error() set.
  bool open(const std::string& path);
  // The same in a folder the caller holds open (a set's).
  bool open(const std::string& path, std::shared_ptr<const OpenFolder> folder);
  // Appends bytes; failures are remembered for commit.
  void write(const char* s, std::size_t n);
  void write(const std::string& s) { write(s.data(), s.size()); }
  // Writes out, closes and renames onto the path; false with error() set (the
  // temporary file is gone then).
  bool commit();
  void abandon();
  // What failed, with the system's reason.
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }

  // Writes out and closes the temporary file without renaming it: the first
  // half of commit, for a set of files renamed together. False with error()
  // set (the temporary file is gone then).
  bool finish();
  // The second half: renames the finished temporary file onto the path.
  bool install();
  // Installs finished files of different folders together, with the signals
  // that end the process held back until the last is in place. "" or the
  // first failure (the files after it are abandoned).
  static std::string install_together(std::initializer_list<ResultFile*> files);

  // The process's settings for result files: the permissions of new files
  // follow its file-creation mask, and the signals that end it remove its
  // temporary files first. Call once, before any thread opens a file.
  static void init();

  // Longest temporary name this layer adds to a folder: a result whose name
  // fits in its folder leaves room for it.
  static constexpr std::size_t kTempNameLength = 20;  // ".quarn-XXXXXXXXXXXX"

 private:
  void flush();
  static constexpr std::size_t kBufSize = std::size_t{1} << 16;
  std::shared_ptr<const OpenFolder> folder_;
  std::size_t leaf_at_ = 0;  // where the name in the folder begins in path_
  int fd_ = -1;
  int slot_ = -1;  // place in the process's list of temporary files
  bool finished_ = false;
  std::string path_;
  std::string temp_;
  std::string error_;
  bool failed_ = false;
  std::size_t len_ = 0;
  char buf_[kBufSize];
};

// Results that belong together (the three spectra of one record, a PSD and
// its parameters): each written as a ResultFile in the one open folder, and
// all renamed into place while the process holds a lock on their folder, so
// that two runs writing the same folder at once never leave a set that mixes
// them: the set is wholly one run's or wholly the other's. The signals that
// end the process wait while a set is renamed: it is installed whole or not
// at all.
class ResultSet {
 public:
  // The results' paths; all in one folder. own_folder: the program made that
  // folder for these results, so a link found at its name is refused.
  explicit ResultSet(std::vector<std::string> paths, bool own_folder = false);
  // Checks every name (one folder; each name short enough for it), then
  // creates every temporary file; false with error() set (none is left).
  bool open();
  ResultFile& file(std::size_t i) { return *files_[i]; }
  std::size_t size() const { return paths_.size(); }
  // Finishes every file, then renames them all under the folder's lock. False
  // with error() set; when a rename fails part way, the message says which
  // results are from this run and which are as they were.
  bool commit();
  void abandon();
  const std::string& error() const { return error_; }

 private:
  std::vector<std::string> paths_;
  bool own_folder_;
  std::shared_ptr<const OpenFolder> folder_;
  std::vector<std::unique_ptr<ResultFile>> files_;
  std::string error_;
};

// True when standard error is a terminal (progress lines are for people).
bool stderr_is_terminal();

// Creates the folder if it does not exist; false with reason set otherwise.
// The folder is then held open for the results written into it later in the
// run (without following a link at its name when this call made it).
bool make_folder(const std::string& path, std::string& reason);
// The same for a folder of the program's own inside that one (a record's
// folder of results): made and later opened as a name in its parent, so that
// a link planted at its name is refused, never followed. Write into it with a
// ResultSet whose own_folder is true.
bool make_own_folder(const std::string& path, std::string& reason);
