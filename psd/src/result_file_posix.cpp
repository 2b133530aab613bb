/*
 * Gives result files their POSIX side: temporary names come from mkstemp and get the permissions
 * that init derived from the umask.
 */
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "result_file.h"

namespace {
mode_t g_mode = 0644;
}

void ResultFile::init() {
  // umask can only be read by setting it, so it is set to 0 and then restored; for a mask of 022
  // the mode becomes 0644.
  const mode_t mask = umask(0);
  umask(mask);
  g_mode = static_cast<mode_t>(0666 & ~mask);
}

int ResultFile::create_temp(const std::string& path, std::string& temp, std::string& reason) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // For dir/out.txt this is dir/.out.txt.XXXXXX, and mkstemp replaces the six Xs.
  temp = folder + "." + name + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    reason = std::strerror(errno);
    return -1;
  }
  // mkstemp makes the file private; a result takes the usual permissions.
  fchmod(fd, g_mode);
  return fd;
}

void ResultFile::remove_temp(const std::string& temp) { ::unlink(temp.c_str()); }

bool stderr_is_terminal() { return isatty(STDERR_FILENO) == 1; }

bool make_folder(const std::string& path, std::string& reason) {
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  const int e = errno;
  struct stat st;
  if (e == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  // An existing entry that is not a folder is reported as ENOTDIR.
  reason = std::strerror(e == EEXIST ? ENOTDIR : e);
  return false;
}
