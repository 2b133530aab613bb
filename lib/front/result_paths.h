// Where the results of an input go, and the check that no two inputs share a
// result and that no input is one of the run's results.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "result_file.h"

namespace results {

// The input's name without its folder and extension ("data/run.txt" -> "run";
// both separators on Windows).
std::string stem(const std::string& path);
// The folder of the results of path: out_dir, or the input's own folder; with
// a trailing separator, or empty for the current folder.
std::string result_folder(const std::string& path, const std::string& out_dir);
// FOLDER/NAME + suffix.
std::string result_path(const std::string& path, const std::string& out_dir, const char* suffix);

// A run's inputs, each with the results it would write, and results of the
// run as a whole (a summary file). For each input, empty when it may be
// analysed, else the reason it may not (naming the other file): its result is
// already another input's result, or one of its results is an input or the
// run's own result. Inputs and results are compared as files (links reach
// the same file) and, for results not yet there, by folder and name; results
// with each other by folder and name. Each name and each distinct folder is
// looked at (identify) once: the time grows with the number of names.
using Identify = std::optional<FileId> (*)(const std::string& path);
std::vector<std::string> collisions(const std::vector<std::string>& inputs,
                                    const std::vector<std::vector<std::string>>& results,
                                    const std::vector<std::string>& run_results,
                                    Identify identify = file_id);

// The index of the first input that is the file path (by name, or as the same
// file), or inputs.size() when none is: a run's own result must not be one.
std::size_t input_at(const std::vector<std::string>& inputs, const std::string& path,
                     Identify identify = file_id);

}  // namespace results
