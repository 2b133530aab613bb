// The rows that the transfer functions are estimated from: the reference
// and its responses, read from one record (the reference a column of it), or
// from two records side by side (the reference a channel of the first, the
// responses the channels of the second, of the same length and rate).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "record.h"

namespace frf {

class Rows {
 public:
  // One record: the reference is a column as -c names one (empty: the first
  // channel); the responses the channels of -c, or every other channel.
  bool open(const std::string& path, const record::Options& opt, const std::string& reference);
  // Two records: the reference a channel of the first, read in the default
  // layout (reference as above), the responses every channel of the second
  // (or those of -c).
  bool open_pair(const std::string& reference_path, const std::string& path,
                 const record::Options& opt, const std::string& reference);

  // Values a row; the reference's place in a row and the responses'.
  std::size_t width() const { return width_; }
  std::size_t reference() const { return ref_; }
  const std::vector<std::size_t>& responses() const { return resp_; }
  // The name and unit of each value of a row.
  const std::vector<std::string>& names() const { return names_; }
  const std::vector<std::string>& units() const { return units_; }

  double known_rate() const { return a_.known_rate(); }
  // Up to max rows into values (width() values each), each row's time into
  // times when it is not null and the record is timed; 0 at the end or on
  // an error (failed()).
  std::size_t read(double* values, double* times, std::size_t max);

  bool failed() const { return !error_.empty(); }
  // "PATH:LINE: ..." or "PATH: ...".
  const std::string& error() const { return error_; }
  std::uint64_t rows() const { return a_.rows(); }
  // After the end: the rate (the reference's record's).
  double rate() const { return a_.rate(); }
  // Why the rows cannot be analysed (record::Source::unusable).
  std::string unusable() const { return a_.unusable(); }
  std::string notes() const;
  bool time_ignored() const { return a_.time_ignored(); }
  std::uint64_t bad_lines() const { return a_.bad_lines() + b_.bad_lines(); }
  const std::string& first_bad_line() const {
    return a_.bad_lines() != 0 ? a_.first_bad_line() : b_.first_bad_line();
  }
  std::uint64_t bytes_read() const { return a_.bytes_read() + (pair_ ? b_.bytes_read() : 0); }

 private:
  record::Source a_, b_;
  bool pair_ = false;
  std::string path_a_, path_b_;
  std::size_t width_ = 0;
  std::size_t ref_ = 0;
  std::vector<std::size_t> resp_;
  std::vector<std::string> names_, units_;
  std::size_t in_a_ = 0;  // the reference's place in a row of the first record
  std::vector<double> buf_a_, buf_b_;
  std::string error_;
};

}  // namespace frf
