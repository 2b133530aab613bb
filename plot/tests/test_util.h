// Helpers of the quarn-plot tests: scratch directories, running a program as
// a user would, and a small XML reader to check the page with.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace plottest {

// A fresh directory under the system's temporary directory, removed with all
// its contents when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void write_file(const std::string& path, const std::string& text);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

struct RunResult {
  int status = -1;  // exit status, or -1 when killed by a signal or the timeout
  bool timed_out = false;
  std::string out;
  std::string err;
};

// Runs argv (argv[0] looked up in PATH when it has no slash) in directory
// `dir` with `input` on standard input, in a new session with no controlling
// terminal (fork, setsid, exec); the whole session is killed after
// timeout_s seconds.
RunResult run(const std::vector<std::string>& argv, const std::string& dir,
              const std::string& input, int timeout_s);

struct XmlElement {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attrs;
  std::string text;  // the element's own character data, entities decoded
  std::vector<XmlElement> children;
  // The attribute's value, or nullptr.
  const std::string* attr(const std::string& key) const;
  // Every element below this one (not itself) in document order.
  void descendants(std::vector<const XmlElement*>& out) const;
};

// Reads a whole document: an optional XML declaration, comments, one root
// element with quoted, unique attributes, character data with the five named
// entities and character references, tags that close in order, nothing but
// white space and comments after the root. Returns "" or what is wrong, with
// its byte offset.
std::string parse_xml(const std::string& doc, XmlElement& root);

}  // namespace plottest
