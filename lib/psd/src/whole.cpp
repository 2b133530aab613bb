#include "whole.h"

#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

#include "excerpt.h"
#include "message.h"
#include "reader.h"
#include "record_analysis.h"
#include "result_file.h"
#include "textfile.h"
#include "workspace.h"

namespace psd {
namespace {

std::mutex workspace_owner;

constexpr int kSlots[] = {kEsd, kFft, kPsd};

}  // namespace

FileOutcome analyse_whole(const std::string& path, const Options& opt) {
  FileOutcome fo;
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(result_folder(path, opt)) / results::stem(path);
  std::vector<std::string> finals;
  const std::optional<FileId> input_id = file_id(path);
  for (const int slot : kSlots) {
    finals.push_back((folder / kResultNames[slot]).string());
    if (input_id && input_id == file_id(finals.back())) {
      fo.diagnostics =
          path + ": is the result file " + finals.back() + " itself: it would be lost\n";
      return fo;
    }
  }
  // The reader's diagnostics name the file as ws.filenames has it.
  if (path.size() >= static_cast<std::size_t>(kNameSize)) {
    fo.diagnostics = path + ": the name is longer than " + std::to_string(kNameSize - 1) +
                     " characters, which quarn cannot take\n";
    return fo;
  }

  const std::lock_guard lock(workspace_owner);
  reset_workspace();
  std::strcpy(ws.filenames[kInput], path.c_str());
  std::string notes;
  message::capture(&notes);
  struct Release {
    ~Release() {
      message::capture(nullptr);
      ws.input.close();
    }
  } release;

  // The input first: a file that cannot be read leaves no folder behind.
  if (!ws.input.open(path.c_str())) {
    fo.diagnostics = path + ": cannot open it for reading: " + ws.input.error() + "\n";
    return fo;
  }
  std::error_code ec;
  const bool folder_was_there = fs::exists(folder, ec);
  std::string reason;
  // The record's folder is this program's: a link planted at its name is
  // refused, never followed.
  if (!make_own_folder(folder.string(), reason)) {
    fo.diagnostics = path + ": cannot make the folder " + folder.string() + ": " + reason + "\n";
    return fo;
  }
  ResultSet set(finals, true);
  if (!set.open()) {
    fo.diagnostics = path + ": " + set.error() + "\n";
    return fo;
  }
  for (std::size_t i = 0; i < std::size(kSlots); ++i) ws.files[kSlots[i]].open_into(set.file(i));
  // The workspace's files write into the set: they are let go before it is.
  struct Detach {
    ~Detach() {
      for (const int slot : kSlots) ws.files[slot].close();
    }
  } detach;

  readdata();
  // What quarn would say on its standard error, said here.
  fo.diagnostics = notes;
  if (ws.ns <= 1) {
    set.abandon();
    if (!folder_was_there) fs::remove(folder, ec);  // only when empty
    return fo;
  }
  ws.choice = opt.mean_removal ? 1 : 2;
  analyse_record();
  for (const int slot : kSlots) ws.files[slot].close();
  if (!set.commit()) {
    fo.diagnostics += path + ": " + set.error() + "\n";
    return fo;
  }
  fo.summary = escaped(path) + ": samples " + std::to_string(ws.ns) + ", dt " + number_text(ws.dt) + " s, sr " +
               number_text(ws.sr) + " samples/s, time span " + number_text(ws.tfirst) + " to " +
               number_text(ws.tlast) + " s, ave " + number_text(ws.ave) + ", std dev " + number_text(ws.sd) +
               ", rms " + number_text(ws.rms) + ", kurtosis " + number_text(ws.kurtosis) + ", delta f " +
               number_text(ws.df) + " Hz" + (opt.mean_removal ? ", mean removed" : "") + "\n";
  fo.ok = true;
  return fo;
}

}  // namespace psd
