/*
 * Joins summary files into out: the first file's header row is written once, every later file must
 * start with the same row, and each file's remaining rows follow in order. The output is committed
 * only after every input has passed; any failure prints the program name and the reason to
 * standard error and returns 1.
 */
#include "summary_merge.h"

#include <cstdio>

#include "excerpt.h"
#include "result_file.h"
#include "result_paths.h"
#include "textfile.h"

namespace front {
namespace {

// The whole of a file; false when it cannot be read.
bool read_whole(const std::string& path, std::string& text) {
  InFile in;
  if (!in.open(path.c_str())) return false;
  text.clear();
  while (in.fill() != 0) {
    text.append(in.data(), in.avail());
    in.advance(in.avail());
  }
  // A read cut short gives fewer bytes than the file's size, and so false.
  return text.size() == in.size();
}

}  // namespace

int merge_summaries(const char* program, const std::string& out,
                    const std::vector<std::string>& files) {
  auto fail = [&](const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", program, why.c_str());
    return 1;
  };
  if (results::input_at(files, out) != files.size()) {
    return fail(escaped(out) + ": is one of the summaries to merge");
  }
  ResultFile merged;
  if (!merged.open(out)) return fail(escaped(merged.error()));
  std::string header;
  std::string text;
  for (const std::string& f : files) {
    if (!read_whole(f, text)) return fail(escaped(f) + ": cannot be read");
    const std::size_t end = text.find('\n');
    if (end == std::string::npos) return fail(escaped(f) + ": not a summary file (no header row)");
    if (header.empty()) {
      header = text.substr(0, end + 1);
      merged.write(header);
    } else if (text.compare(0, end + 1, header) != 0) {
      return fail(escaped(f) + ": its header row is not that of " + escaped(files.front()));
    }
    merged.write(text.data() + end + 1, text.size() - end - 1);
    // A last row without a line feed gets one, so the next file's rows start on a line of their
    // own.
    if (text.back() != '\n') merged.write("\n");
  }
  if (!merged.commit()) return fail(escaped(merged.error()));
  return 0;
}

}  // namespace front
