#include "pair_file.h"

#include "columns.h"

namespace plot {

std::string read_pairs(const std::string& path, const std::string& name, std::vector<double>& a,
                       std::vector<double>& b, std::vector<std::uint64_t>* lines,
                       const columns::Options& reading, std::string* note) {
  a.clear();
  b.clear();
  if (lines != nullptr) lines->clear();
  // The reader of quarn-psd, so that a file reads the same in both tools.
  columns::Reader reader;
  static constexpr unsigned kPicked[2] = {1, 2};
  if (reader.open(path.c_str(), kPicked, reading)) {
    while (reader.next()) {
      a.push_back(reader.values()[0]);
      b.push_back(reader.values()[1]);
      if (lines != nullptr) lines->push_back(reader.line());
    }
    reader.close();
  }
  const columns::Error& e = reader.error();
  if (e.kind != columns::Error::Kind::kNone) {
    // "FILE:LINE: ..." for a line, "FILE: ..." for the file as a whole.
    return name + (e.line != 0 ? ":" : ": ") + e.message();
  }
  if (a.empty()) return name + ": no lines of two numbers";
  if (note != nullptr && reader.bad_lines() != 0) {
    *note = name + ": " + std::to_string(reader.bad_lines()) +
            (reader.bad_lines() == 1 ? " line" : " lines") + " skipped (the first: " +
            reader.first_bad().message() + ")\n";
  }
  return "";
}

}  // namespace plot
