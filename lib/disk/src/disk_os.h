// The operating system's side of the disk library, the only one: every
// call that reaches a file or a folder. One implementation per platform
// (disk_posix.cpp, disk_win32.cpp), chosen in CMake.
//
// Files are CRT descriptors on both platforms (the same int the C library
// reads and writes); folders are handles held open for as long as results
// are written in them, so that the folder a result was begun in is the one
// it is finished in, whatever happens to its name meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "result_file.h"

namespace disk_os {

// ---------------------------------------------------------------------------
// Reading

// Opens an existing regular file for reading, bytes as they are; its
// descriptor and size, or -1 with the reason in words ("No such file or
// directory", "it is a FIFO, not a regular file"). Nothing but a regular file
// is opened: a FIFO or a device would hang the reader or never end, and the
// open itself never waits for a FIFO's writer. With pipes, a FIFO or pipe is
// taken too (read once, to its end; the open waits for its writer).
int open_read(const char* name, std::uint64_t& size, std::string& reason, bool pipes = false);
// Reads at most n bytes; the number read, 0 at the end, negative on error
// (errno set).
long read_some(int fd, char* buf, std::size_t n);
// The size of the open file now (it may have changed since it was opened);
// false when the system cannot tell.
bool size_now(int fd, std::uint64_t& size);
bool rewind(int fd);
bool close(int fd);

// ---------------------------------------------------------------------------
// Writing

// Writes all n bytes; false with errno set when the system takes fewer (a
// write that takes nothing and names no reason gives ENOSPC).
bool write_all(int fd, const char* buf, std::size_t n);

// Opens one of quarn's fixed result files for writing: created when nothing
// has its name, emptied when a file of the program's own does. A symbolic
// link at the name is not followed (a reparse point on Windows), and a file
// with a second name (a hard link) is refused: emptying either would destroy
// another file. Nothing is emptied before those checks. -1 with errno set on
// failure: ELOOP for a link, EMLINK for a second name.
int create(const char* name);

// A scratch file of the tool's own, opened to write and read back, created
// exclusively as leaf in the system's folder for temporary files (TMPDIR, else
// /tmp; the user's temporary folder on Windows) and never there for anyone
// else to open: on POSIX its name is gone before this returns, on Windows the
// file goes when it is closed, the process's end included. -1 with the reason.
int create_scratch(const std::string& leaf, std::string& reason);

// ---------------------------------------------------------------------------
// Folders of results

// A folder held open: the handle, and the path it was opened by (for
// messages, and the calls that have no handle-relative form on Windows).
struct Folder {
  std::intptr_t handle = -1;
  std::string path;  // "." for the working folder; no trailing separator
};

// Opens the folder `name`: a path, or with a parent a name in that folder.
// With own (a folder the program makes for its results), a symbolic link or
// junction at that name is refused rather than followed. False with the
// reason.
bool open_folder(const Folder* parent, const std::string& name, bool own, Folder& out,
                 std::string& reason);
void close_folder(Folder& folder);
// The longest name the folder takes, in bytes.
std::size_t name_max(const Folder& folder);

// Creates `leaf` in the folder for writing, only when nothing of that name
// exists (a link there is not followed); its descriptor, or -1 with the
// reason and `exists` telling whether something had the name.
int create_new(const Folder& folder, const char* leaf, bool& exists, std::string& reason);
// Renames `from` onto `to`, both in the folder, in one step, replacing a file
// of that name. False with the reason.
bool rename_in(const Folder& folder, const char* from, const char* to, std::string& reason);
// Removes the file `leaf` of the folder whose handle is given; `path` is the
// same file by its full name. Safe to call from a signal handler.
void remove_in(std::intptr_t handle, const char* path, const char* leaf);

// A lock on a folder, held by one process (and one thread) at a time; it
// waits for its turn. A handle, or -1 with the reason.
std::intptr_t lock_folder(const Folder& folder, std::string& reason);
void unlock_folder(std::intptr_t lock);

// Makes the folder `name` (a path, or with a parent a name in that folder)
// when nothing has its name; false with the reason when it neither exists as
// a folder nor can be made.
bool make_folder(const Folder* parent, const std::string& name, std::string& reason);

// ---------------------------------------------------------------------------
// The process

std::optional<FileId> file_id(const std::string& path);
bool stderr_is_terminal();

// Has the signals that end the process remove the temporary files first
// (see temp_list_remove_all), and sets what new files' permissions follow.
void install_cleanup();
// Holds back the signals that end the process in this thread (until
// allow_ending_signals), so that a set of renames is not cut in two here.
void hold_ending_signals();
void allow_ending_signals();
// Waits a moment: for a handler waiting on an install in another thread.
void pause_briefly();

}  // namespace disk_os

// The process's list of its temporary files, for the signal handlers: fixed
// storage, no allocation, no lock, so that a handler can read it at any
// moment. A place in it, or -1 when it is full (the file is then not removed
// by a signal, but is otherwise handled as usual).
int temp_list_add(std::intptr_t folder, const std::string& path, std::size_t leaf_at);
void temp_list_drop(int slot);
// Removes every file on the list, once no set is being installed; safe to
// call from a signal handler.
void temp_list_remove_all();
