// The operating system's side of the files in textfile.h: open, read, write,
// rewind and close by descriptor, one implementation per platform.
#pragma once

#include <cstddef>

namespace fileio {

// Opens an existing regular file for reading, without line-end translation;
// its descriptor and size, or -1 when it cannot be opened or is anything but
// a regular file.
int open_read(const char* name, std::size_t& size);
// Opens a result file for writing, bytes as given: created when nothing has
// its name, emptied when a file of the program's own does. A symbolic link at
// the name is not followed (a reparse point on Windows), and a file with a
// second name (a hard link) is refused: emptying either would destroy another
// file. Nothing is emptied before those checks. -1 with errno set on failure:
// ELOOP for a link, EMLINK for a second name.
int create(const char* name);
// Reads at most n bytes; the number read, 0 at the end, negative on error.
long read_some(int fd, char* buf, std::size_t n);
// Writes at most n bytes; the number written, 0 or negative on error.
long write_some(int fd, const char* buf, std::size_t n);
bool rewind(int fd);
bool close(int fd);

}  // namespace fileio

// Renames `from` onto `to` in one step, replacing a file of that name (a
// plain rename refuses to on Windows); false, with errno set, when it fails.
bool replace_file(const char* from, const char* to);

