/*
 * Analyses one input file as a whole. It makes the result folder and refuses an input that is
 * itself one of the three result files. Then, holding workspace_owner because ws is one shared
 * workspace, it opens the input and three temporary outputs and runs readdata, the optional
 * meanremoval, reorder and ctfourier. Finally it renames each temporary file over its result. Any
 * failure leaves ok false, puts the reason in diagnostics and removes the temporary files.
 */
#include "whole.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "message.h"
#include "reader.h"
#include "reorder.h"
#include "result_file.h"
#include "textfile.h"
#include "transform.h"
#include "workspace.h"

namespace psd {
namespace {

std::mutex workspace_owner;

constexpr int kSlots[] = {kEsd, kFft, kPsd};
// Indexed by slot: only the entries at kEsd, kFft and kPsd are used, as with finals and temps.
constexpr const char* kNames[] = {"", "", "quarn.out", "fft.out", "psd.out"};

}  // namespace

FileOutcome analyse_whole(const std::string& path, const Options& opt) {
  FileOutcome fo;
  const std::string folder = result_folder(path, opt) + stem(path);
  std::string reason;
  if (!make_folder(folder, reason)) {
    fo.diagnostics = path + ": cannot make the folder " + folder + ": " + reason + "\n";
    return fo;
  }
  std::string finals[5];
  std::string temps[5];
  for (const int slot : kSlots) {
    finals[slot] = folder + "/" + kNames[slot];
    temps[slot] = folder + "/." + kNames[slot] + ".part";
    if (same_file(path.c_str(), finals[slot].c_str())) {
      fo.diagnostics =
          path + ": is the result file " + finals[slot] + " itself: it would be lost\n";
      return fo;
    }
  }

  const std::lock_guard lock(workspace_owner);
  reset_workspace();
  // The reader's diagnostics name the file as ws.filenames has it.
  if (path.size() >= static_cast<std::size_t>(kNameSize)) {
    fo.diagnostics = path + ": the name is longer than " + std::to_string(kNameSize - 1) +
                     " characters, which quarn cannot take\n";
    return fo;
  }
  // The length check above leaves room for the terminator that strcpy writes into ws.filenames.
  std::strcpy(ws.filenames[kInput], path.c_str());
  std::string notes;
  message::capture(&notes);
  struct Release {
    // Stops capturing messages into notes on every return path below.
    ~Release() { message::capture(nullptr); }
  } release;

  if (!ws.input.open(path.c_str())) {
    fo.diagnostics = path + ": cannot open it for reading (an existing, readable file)\n";
    return fo;
  }
  bool opened = true;
  // The open comes before &&, so every file is tried even after one fails, and all of them are
  // closed below.
  for (const int slot : kSlots) opened = ws.files[slot].open(temps[slot].c_str()) && opened;
  auto remove_temps = [&] {
    for (const int slot : kSlots) std::remove(temps[slot].c_str());
  };
  if (!opened) {
    ws.input.close();
    for (const int slot : kSlots) ws.files[slot].close();
    remove_temps();
    fo.diagnostics = path + ": cannot create the result files in " + folder + "\n";
    return fo;
  }

  readdata();
  // What quarn would say on its standard error, said here.
  fo.diagnostics = notes;
  // One sample or none gives no analysis: the temporary files are removed and ok stays false, with
  // the reader's notes as diagnostics.
  if (ws.ns <= 1) {
    for (const int slot : kSlots) ws.files[slot].close();
    remove_temps();
    return fo;
  }
  // 1 asks for mean removal; 2 leaves the mean in.
  ws.choice = opt.mean_removal ? 1 : 2;
  if (ws.choice == 1) meanremoval();
  reorder();
  // As quarn does: the reorder's scratch in work is cleared before the
  // transform builds its tables there.
  for (std::uint32_t k = 0; k < ws.m / 2; ++k) ws.work[k] = ComplexSample{0.0f, 0.0f};
  ctfourier();

  bool written = true;
  for (const int slot : kSlots) {
    // A failed close means a result is incomplete; all three files must close cleanly before any
    // of them is renamed.
    if (!ws.files[slot].close()) {
      fo.diagnostics += path + ": cannot write " + finals[slot] + " completely\n";
      written = false;
    }
  }
  if (written) {
    for (const int slot : kSlots) {
      if (!replace_file(temps[slot].c_str(), finals[slot].c_str())) {
        fo.diagnostics +=
            path + ": cannot replace " + finals[slot] + ": " + std::strerror(errno) + "\n";
        written = false;
      }
    }
  }
  if (!written) {
    remove_temps();
    return fo;
  }
  fo.summary = path + ": samples " + std::to_string(ws.ns) + ", dt " + number_text(ws.dt) + " s, sr " +
               number_text(ws.sr) + " samples/s, time span " + number_text(ws.tfirst) + " to " +
               number_text(ws.tlast) + " s, ave " + number_text(ws.ave) + ", std dev " + number_text(ws.sd) +
               ", rms " + number_text(ws.rms) + ", kurtosis " + number_text(ws.kurtosis) + ", delta f " +
               number_text(ws.df) + " Hz" + (opt.mean_removal ? ", mean removed" : "");
  fo.ok = true;
  return fo;
}

}  // namespace psd
