#include "result_paths.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <unordered_map>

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

// The places of names: a name's folder by its identity (or, for a folder not
// yet there, made absolute with its links resolved), then the name itself.
// Each folder is looked at once however many names it holds.
class Places {
 public:
  explicit Places(Identify identify) : identify_(identify) {}

  std::string of(const std::string& path) {
    const fs::path p(path);
    const std::string folder = p.parent_path().string();
    auto at = folders_.find(folder);
    if (at == folders_.end()) at = folders_.emplace(folder, folder_key(folder)).first;
    std::string key = at->second;
    key += '\0';  // in no path
    key += name_key(p.filename().string());
    return key;
  }

 private:
  std::string folder_key(const std::string& folder) const {
    const std::string f = folder.empty() ? std::string(".") : folder;
    if (const std::optional<FileId> id = identify_(f)) {
      std::string key(1 + sizeof id->volume + sizeof id->index, 'i');
      std::memcpy(key.data() + 1, &id->volume, sizeof id->volume);
      std::memcpy(key.data() + 1 + sizeof id->volume, &id->index, sizeof id->index);
      return key;
    }
    std::error_code ec;
    const fs::path full = fs::weakly_canonical(fs::absolute(f, ec), ec);
    return "p" + (ec ? f : full.lexically_normal().string());
  }

  // A name as the file system tells names apart: on Windows, whatever the
  // case of its letters (as the wildcards match them).
  static std::string name_key(std::string name) {
#ifdef _WIN32
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
#endif
    return name;
  }

  Identify identify_;
  std::unordered_map<std::string, std::string> folders_;  // folder as written -> its key
};

struct FileIdHash {
  std::size_t operator()(const FileId& id) const {
    return std::hash<std::uint64_t>()(id.index * 0x9E3779B97F4A7C15ull ^ id.volume);
  }
};

// Names compared as files: two names are one when both reach one file, or
// when neither reaches a file and both have one place. Each keeps the number
// it was first added with.
class Names {
 public:
  void add(const std::optional<FileId>& id, const std::string& place, std::size_t n) {
    if (id) {
      by_id_.emplace(*id, n);
    } else {
      by_place_.emplace(place, n);
    }
  }
  std::optional<std::size_t> find(const std::optional<FileId>& id, const std::string& place) const {
    if (id) {
      const auto at = by_id_.find(*id);
      if (at != by_id_.end()) return at->second;
    } else {
      const auto at = by_place_.find(place);
      if (at != by_place_.end()) return at->second;
    }
    return std::nullopt;
  }

 private:
  std::unordered_map<FileId, std::size_t, FileIdHash> by_id_;
  std::unordered_map<std::string, std::size_t> by_place_;
};

}  // namespace

std::vector<std::string> collisions(const std::vector<std::string>& inputs,
                                    const std::vector<std::vector<std::string>>& results,
                                    const std::vector<std::string>& run_results,
                                    Identify identify) {
  // Every name is looked at once: the inputs and the run's results first,
  // then each result against them and against the results before it.
  Places places(identify);
  Names input_names;
  for (std::size_t j = 0; j < inputs.size(); ++j) {
    const std::optional<FileId> id = identify(inputs[j]);
    input_names.add(id, id ? std::string() : places.of(inputs[j]), j);
  }
  Names run_names;
  for (std::size_t k = 0; k < run_results.size(); ++k) {
    const std::optional<FileId> id = identify(run_results[k]);
    run_names.add(id, id ? std::string() : places.of(run_results[k]), k);
  }
  // Results are told apart by place alone: each is renamed onto its own
  // name, so two names that reach one file are still two results.
  std::unordered_map<std::string, std::size_t> owner;  // result place -> input
  std::vector<std::string> why(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    for (const std::string& r : results[i]) {
      const std::optional<FileId> id = identify(r);
      const std::string place = places.of(r);
      if (const auto j = input_names.find(id, place)) {
        why[i] = escaped(inputs[i]) + ": its result " + escaped(r) + " is the input " +
                 escaped(inputs[*j]) + ": not analysed";
        break;
      }
      if (run_names.find(id, place)) {
        why[i] = escaped(inputs[i]) + ": its result " + escaped(r) +
                 " is the run's summary file: not analysed";
        break;
      }
      const auto [at, fresh] = owner.emplace(place, i);
      if (!fresh && at->second != i) {
        why[i] = escaped(inputs[i]) + ": its result " + escaped(r) + " is already that of " +
                 escaped(inputs[at->second]) + ": not analysed";
        break;
      }
    }
  }
  return why;
}

std::size_t input_at(const std::vector<std::string>& inputs, const std::string& path,
                     Identify identify) {
  const std::optional<FileId> id = identify(path);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (inputs[i] == path || (id && id == identify(inputs[i]))) return i;
  }
  return inputs.size();
}

}  // namespace results
