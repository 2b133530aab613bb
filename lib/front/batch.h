// One batch runner for every tool: each input checked against every result
// before anything is written, the files analysed on as many threads as asked
// (fewer when no more can start), each file's failure its own, the outcomes
// printed in the order of the inputs as soon as they are known, a progress
// line on a terminal, and the exit status.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <vector>

namespace front {

// What one file gave: lines for standard output and standard error, and the
// reason of a failure for a summary file.
struct Outcome {
  bool ok = false;
  bool usage = false;       // an option that cannot apply to the file: status 2
  std::string summary;      // whole lines for standard output
  std::string diagnostics;  // whole lines for standard error
  std::string message;      // a failure's reason, for the summary file
};

struct BatchSettings {
  const char* program = "";
  unsigned threads = 1;  // files analysed at once
  bool quiet = false;    // no summary lines
  // Grows as the inputs are read, for the progress line; may be null.
  const std::atomic<std::uint64_t>* bytes = nullptr;
};

// The tally of a run, and its exit status.
struct Tally {
  bool all_ok = true;
  bool usage_failed = false;
  int status() const { return usage_failed ? 2 : all_ok ? 0 : 1; }
};

// The reasons that each input may not be analysed ("" where it may), the
// results of each input named by results_of, and the run's own results (a
// summary file), compared by file identity in time linear in their number.
std::vector<std::string> clashes(const std::vector<std::string>& files,
                                 const std::function<std::vector<std::string>(const std::string&)>& results_of,
                                 const std::vector<std::string>& run_results);

// Runs analyse(i) for every index below n on up to `threads` threads, and
// report(i) on the calling thread for each index in order, as soon as it and
// every one before it have been analysed. A progress line is shown on a
// terminal while the run waits, after its first second.
void run_in_order(std::size_t n, const BatchSettings& settings,
                  const std::function<void(std::size_t)>& analyse,
                  const std::function<void(std::size_t)>& report);

// Prints one outcome: its summary lines (unless quiet) and diagnostics, and
// tallies it.
void print_outcome(const Outcome& o, const BatchSettings& settings, Tally& tally);

// Marks o failed for `reason`, naming the file.
void fail(Outcome& o, const std::string& file, const std::string& reason);

// An outcome of type T (derived from Outcome) failed for `message`, which
// names the file; usage: an option that cannot apply to the file.
template <class T>
T failed(const std::string& message, bool usage = false) {
  T o;
  o.usage = usage;
  o.diagnostics = message + "\n";
  o.message = message;
  return o;
}

// The run of a batch: T is the tool's outcome (derived from Outcome). An
// input whose clash is not empty fails with it; an exception of analyse
// fails that file with its message, out of memory included.
template <class T, class Analyse>
std::vector<T> run_batch(const std::vector<std::string>& files,
                         const std::vector<std::string>& clash, const BatchSettings& settings,
                         Analyse analyse, Tally& tally) {
  std::vector<T> out(files.size());
  run_in_order(
      files.size(), settings,
      [&](std::size_t i) {
        T o;
        if (!clash[i].empty()) {
          o.message = clash[i];
          o.diagnostics = clash[i] + "\n";
        } else {
          try {
            o = analyse(i);
          } catch (const std::bad_alloc&) {
            o = T{};
            try {
              fail(o, files[i], "out of memory: not analysed");
            } catch (...) {  // not even the message: the file stays failed
            }
          } catch (const std::exception& e) {
            o = T{};
            try {
              fail(o, files[i], e.what());
            } catch (...) {
            }
          }
        }
        // A failure's reason for the summary file: its first diagnostic.
        if (!o.ok && o.message.empty()) {
          try {
            o.message = o.diagnostics.substr(0, o.diagnostics.find('\n'));
          } catch (...) {
          }
        }
        out[i] = std::move(o);
      },
      [&](std::size_t i) { print_outcome(out[i], settings, tally); });
  return out;
}

// Makes the results' folder (-o DIR) with its parents, when one is given;
// false, with the reason on standard error, when it cannot be made.
bool make_out_folder(const char* program, const std::string& dir);

// Writes a run's summary file through a temporary; false, with the reason on
// standard error, when it could not be written.
bool write_summary_file(const char* program, const std::string& path, const std::string& text);

// The summary file of a run when one is asked for (path not empty): the
// heading, then rows(i) for each i below n; one that cannot be written fails
// the run.
template <class Rows>
void write_summary(const char* program, const std::string& path, std::string heading,
                   std::size_t n, Rows rows, Tally& tally) {
  if (path.empty()) return;
  for (std::size_t i = 0; i < n; ++i) heading += rows(i);
  if (!write_summary_file(program, path, heading)) tally.all_ok = false;
}

}  // namespace front
