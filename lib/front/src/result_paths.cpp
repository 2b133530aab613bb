#include "result_paths.h"

#include <filesystem>
#include <map>

#include "excerpt.h"
#include "result_file.h"

namespace results {
namespace fs = std::filesystem;

std::string stem(const std::string& path) {
  const fs::path p(path);
  // ".hidden" keeps its name: a leading dot is no extension.
  return p.filename().empty() ? std::string() : p.stem().string();
}

std::string result_folder(const std::string& path, const std::string& out_dir) {
  const fs::path folder = out_dir.empty() ? fs::path(path).parent_path() : fs::path(out_dir);
  if (folder.empty()) return {};
  return (folder / "").string();
}

std::string result_path(const std::string& path, const std::string& out_dir, const char* suffix) {
  return result_folder(path, out_dir) + stem(path) + suffix;
}

namespace {

// One text for one place: the folder made absolute with its links resolved,
// and the name as it is.
std::string place(const std::string& path) {
  const fs::path p(path);
  std::error_code ec;
  fs::path folder = fs::weakly_canonical(fs::absolute(p.parent_path().empty() ? fs::path(".") : p.parent_path(), ec), ec);
  if (ec) return path;
  return (folder / p.filename()).lexically_normal().string();
}

bool same(const std::string& a, const std::string& b) {
  const auto ia = file_id(a);
  const auto ib = file_id(b);
  if (ia && ib) return *ia == *ib;
  return place(a) == place(b);
}

}  // namespace

std::vector<std::string> collisions(const std::vector<std::string>& inputs,
                                    const std::vector<std::vector<std::string>>& results,
                                    const std::vector<std::string>& run_results) {
  std::vector<std::string> why(inputs.size());
  std::map<std::string, std::size_t> owner;  // result place -> input
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    for (const std::string& r : results[i]) {
      for (std::size_t j = 0; j < inputs.size() && why[i].empty(); ++j) {
        if (same(r, inputs[j])) {
          why[i] = escaped(inputs[i]) + ": its result " + escaped(r) + " is the input " +
                   escaped(inputs[j]) + ": not analysed";
        }
      }
      for (const std::string& rr : run_results) {
        if (why[i].empty() && same(r, rr)) {
          why[i] = escaped(inputs[i]) + ": its result " + escaped(r) +
                   " is the run's summary file: not analysed";
        }
      }
      if (!why[i].empty()) break;
      const auto [at, fresh] = owner.emplace(place(r), i);
      if (!fresh && at->second != i) {
        why[i] = escaped(inputs[i]) + ": its result " + escaped(r) + " is already that of " +
                 escaped(inputs[at->second]) + ": not analysed";
        break;
      }
    }
  }
  return why;
}

std::size_t input_at(const std::vector<std::string>& inputs, const std::string& path) {
  const auto id = file_id(path);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (inputs[i] == path || (id && id == file_id(inputs[i]))) return i;
  }
  return inputs.size();
}

}  // namespace results
