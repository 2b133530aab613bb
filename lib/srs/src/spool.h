// The record kept between the passes over it: the blocks of the first pass
// written to a scratch file as they are read, and each later pass read back
// from it, so that the text of a record is read and converted once and memory
// stays flat. When no scratch file can be had (no room in the temporary
// folder), each later pass reads the file again, as the record blocks do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "record.h"
#include "record_blocks.h"
#include "scratch_file.h"

namespace srs {

class Spool {
 public:
  // Begins keeping the blocks of a record of channels channels; without a
  // scratch file, keeps nothing.
  void begin(std::size_t channels);
  // Keeps one block of the first pass (n samples of each channel, and their
  // times); a block that cannot be written ends the keeping.
  void keep(const std::vector<std::vector<double>>& block, const std::vector<double>& times,
            std::size_t n);
  // Whether every block of the first pass was kept.
  bool whole() const { return file_ != nullptr; }

 private:
  friend class Pass;
  std::unique_ptr<ScratchFile> file_;
  std::size_t channels_ = 0;
};

// One later pass over the record from its first sample: the spool's blocks
// when it holds them all, else the file read again. Only one pass at a time.
class Pass {
 public:
  Pass(Spool& spool, const std::string& path, const record::Options& opt);
  // False with error() when the pass cannot begin.
  bool ok() const { return error_.empty(); }
  // As RecordBlocks::read.
  std::size_t read(std::vector<std::vector<double>>& out, std::vector<double>& times,
                   std::size_t max);
  const std::string& error() const { return error_; }

 private:
  const std::string& path_;
  ScratchFile* file_ = nullptr;
  std::size_t channels_ = 0;
  RecordBlocks rec_;
  std::string error_;
};

}  // namespace srs
