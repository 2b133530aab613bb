#include "batch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

#include "excerpt.h"
#include "front.h"
#include "result_file.h"
#include "result_paths.h"

namespace front {

namespace {

// The progress line: files done and bytes read, rewritten in place; only on
// a terminal, and only once the run has taken a second.
class Progress {
 public:
  Progress(const BatchSettings& s, std::size_t files)
      : on_(stderr_is_terminal()), settings_(s), files_(files),
        start_(std::chrono::steady_clock::now()) {}
  void show(std::size_t done) {
    if (!on_ || std::chrono::steady_clock::now() - start_ < std::chrono::seconds(1)) return;
    char line[160];
    if (settings_.bytes != nullptr) {
      std::snprintf(line, sizeof line, "\r%s: %zu of %zu files, %.1f MB read ", settings_.program,
                    done, files_, static_cast<double>(settings_.bytes->load()) / 1e6);
    } else {
      std::snprintf(line, sizeof line, "\r%s: %zu of %zu files ", settings_.program, done, files_);
    }
    std::fputs(line, stderr);
    shown_ = std::max(shown_, std::string(line).size());
  }
  void clear() {
    if (shown_ == 0) return;
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(shown_), "");
    shown_ = 0;
  }

 private:
  bool on_;
  const BatchSettings& settings_;
  std::size_t files_;
  std::chrono::steady_clock::time_point start_;
  std::size_t shown_ = 0;
};

}  // namespace

std::vector<std::string> clashes(
    const std::vector<std::string>& files,
    const std::function<std::vector<std::string>(const std::string&)>& results_of,
    const std::vector<std::string>& run_results) {
  std::vector<std::vector<std::string>> outputs;
  outputs.reserve(files.size());
  for (const std::string& f : files) outputs.push_back(results_of(f));
  return results::collisions(files, outputs, run_results);
}

void run_in_order(std::size_t n, const BatchSettings& settings,
                  const std::function<void(std::size_t)>& analyse,
                  const std::function<void(std::size_t)>& report) {
  std::mutex m;
  std::condition_variable cv;
  std::vector<char> finished(n, 0);
  std::size_t done = 0;
  std::size_t next = 0;
  auto work = [&] {
    for (;;) {
      std::size_t i;
      {
        const std::lock_guard lock(m);
        if (next >= n) return;
        i = next++;
      }
      // Nothing may leave a worker: an exception there would end the process.
      // analyse catches each file's own; this is the last guard, when even
      // its message could not be made (the outcome then stays a failure).
      try {
        analyse(i);
      } catch (...) {
      }
      const std::lock_guard lock(m);
      finished[i] = 1;
      ++done;
      cv.notify_all();
    }
  };
  if (n == 0) return;
  const unsigned threads =
      static_cast<unsigned>(std::min<std::size_t>(std::max(1u, settings.threads), n));
  // The calling thread prints, and shows the progress of the workers.
  std::vector<std::thread> workers;
  try {
    // Room first: a vector that failed to grow would be destroyed with its
    // threads still running, which ends the process.
    workers.reserve(threads);
    for (unsigned j = 0; j < threads; ++j) workers.emplace_back(work);
  } catch (const std::exception&) {
    // Fewer threads than asked for: those that started do the work.
  }
  // Without a worker the calling thread analyses, one file after another.
  if (workers.empty()) {
    for (std::size_t i = 0; i < n; ++i) {
      analyse(i);
      report(i);
    }
    return;
  }
  Progress progress(settings, n);
  std::size_t printed = 0;
  while (printed < n) {
    std::unique_lock lock(m);
    cv.wait_for(lock, std::chrono::milliseconds(200), [&] { return finished[printed] != 0; });
    const std::size_t now_done = done;
    std::size_t ready = printed;
    while (ready < n && finished[ready] != 0) ++ready;
    lock.unlock();
    if (ready > printed) progress.clear();
    for (; printed < ready; ++printed) report(printed);
    if (printed < n) progress.show(now_done);
  }
  for (std::thread& t : workers) t.join();
  progress.clear();
}

void print_outcome(const Outcome& o, const BatchSettings& settings, Tally& tally) {
  if (!o.ok) tally.all_ok = false;
  if (o.usage) tally.usage_failed = true;
  if (o.ok && !settings.quiet) print_lines(stdout, o.summary);
  flush_stdout();
  print_lines(stderr, o.diagnostics);
}

void fail(Outcome& o, const std::string& file, const std::string& reason) {
  o.ok = false;
  o.message = escaped(file) + ": " + reason;
  o.diagnostics += o.message + "\n";
}

bool make_out_folder(const char* program, const std::string& dir) {
  if (dir.empty()) return true;
  std::string reason;
  if (make_folder(dir, reason)) return true;
  std::fprintf(stderr, "%s: %s: %s\n", program, escaped(dir).c_str(), reason.c_str());
  return false;
}

bool write_summary_file(const char* program, const std::string& path, const std::string& text) {
  ResultFile sum;
  if (sum.open(path)) {
    sum.write(text);
    if (sum.commit()) return true;
  }
  std::fprintf(stderr, "%s: %s\n", program, escaped(sum.error()).c_str());
  return false;
}

}  // namespace front
