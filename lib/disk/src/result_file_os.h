// The operating system's side of the result files (result_file_posix.cpp,
// result_file_win32.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "result_file.h"

namespace result_os {

// Creates the file `name` for writing, only if nothing of that name exists
// (a symbolic link there is not followed); its descriptor, or -1 with the
// system's reason and `exists` telling whether something had that name.
int create_new(const char* name, bool& exists, std::string& reason);
// Removes the file; safe to call from a signal handler.
void remove(const char* name);
// The system's reason for the last failure.
std::string last_reason();
// Has the signals that end the process remove the temporary files first
// (see temp_list_remove_all), and sets what new files' permissions follow.
void install_cleanup();
std::optional<FileId> file_id(const std::string& path);

// A lock on a folder, held by one process at a time; it waits for its turn.
// A handle, or -1 with the reason.
std::intptr_t lock_folder(const std::string& folder, std::string& reason);
void unlock_folder(std::intptr_t handle);

}  // namespace result_os

// The process's list of its temporary files, for the signal handlers: fixed
// storage, no allocation, no lock, so that a handler can read it at any
// moment. A place in it, or -1 when it is full (the file is then not removed
// by a signal, but is otherwise handled as usual).
int temp_list_add(const char* name);
void temp_list_drop(int slot);
// Removes every file on the list; safe to call from a signal handler.
void temp_list_remove_all();
