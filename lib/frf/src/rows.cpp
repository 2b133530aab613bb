/*
 * Rows presents one record, or a pair of records, as rows of width_ values with a reference
 * channel index and a list of response channel indices. open reads a single record, putting the
 * reference into the -c column list when one is given. open_pair finds the reference in the first
 * record's default layout and takes every channel of the second as a response. After either open,
 * read is called until it gives 0, and read itself interleaves the two records. A failure at any
 * stage leaves its message in error_.
 */
#include "rows.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace frf {

namespace {

// True only when the whole string is a decimal number that fits an unsigned long. An empty string,
// a sign, trailing text or overflow give false, so "2a" is looked up as a name.
bool whole(const std::string& s, unsigned long& v) {
  const char* const end = s.data() + s.size();
  const auto r = std::from_chars(s.data(), end, v);
  return r.ec == std::errc() && r.ptr == end;
}

// Where the reference is among the channels of a record read in the default
// layout (column 1 the time when there is one, every other column a
// channel; a sound file's channels counted from 1); false with a reason.
bool find_reference(const std::string& path, const record::Source& src,
                    const std::string& reference, std::size_t& ref, std::string& reason) {
  const std::vector<std::string>& names = src.names();
  ref = 0;
  if (reference.empty()) return true;
  unsigned long n = 0;
  if (whole(reference, n)) {
    // Numbers count the record's columns, so with a time column the channels start at column 2. In
    // a timed record of three channels, 4 gives ref 2, and 5 fails naming 4 columns.
    const unsigned long first =
        !record::is_sound_file(path) && (src.timed() || src.time_ignored()) ? 2 : 1;
    if (n < first) {
      reason = "--reference " + reference + ": column " + reference + " is the time column";
      return false;
    }
    if (n - first >= names.size()) {
      reason = "--reference " + reference + ": no such column (" +
               std::to_string(names.size() + first - 1) + " columns)";
      return false;
    }
    ref = n - first;
    return true;
  }
  while (ref < names.size() && names[ref] != reference) ++ref;
  if (ref == names.size()) {
    reason = "--reference " + reference + ": no channel of that name";
    return false;
  }
  return true;
}

std::string g(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.9g", v);
  return b;
}

}  // namespace

bool Rows::open(const std::string& path, const record::Options& opt, const std::string& reference) {
  path_a_ = path;
  // With -c, the reference is read as the first channel, beside the others.
  const bool picked = !opt.columns.empty() && !reference.empty() && !record::is_sound_file(path);
  record::Options r = opt;
  // The reference goes at the front of the list when a rate is given, otherwise after its first
  // entry. ref_ is then not looked up.
  if (picked) r.columns.insert(r.rate > 0 ? r.columns.begin() : r.columns.begin() + 1, reference);
  if (!a_.open(path, r)) {
    error_ = a_.error();
    return false;
  }
  names_ = a_.names();
  units_ = a_.units();
  width_ = names_.size();
  std::string reason;
  if (!picked && !find_reference(path, a_, reference, ref_, reason)) {
    error_ = path + ": " + reason;
    return false;
  }
  // A channel of the reference's name is the reference itself.
  for (std::size_t c = 0; c < width_; ++c) {
    if (c != ref_ && names_[c] != names_[ref_]) resp_.push_back(c);
  }
  // Fails when every channel is the reference or shares its name, as in a record of one channel.
  if (resp_.empty()) {
    error_ = path + ": no response channel beside the reference " + names_[ref_];
    return false;
  }
  return true;
}

bool Rows::open_pair(const std::string& reference_path, const std::string& path,
                     const record::Options& opt, const std::string& reference) {
  pair_ = true;
  path_a_ = reference_path;
  path_b_ = path;
  record::Options ra = opt;
  // With no columns, the reference record keeps its default layout for find_reference; -c applies
  // to the second record only.
  ra.columns.clear();
  if (!a_.open(reference_path, ra)) {
    error_ = a_.error();
    return false;
  }
  std::string reason;
  if (!find_reference(reference_path, a_, reference, in_a_, reason)) {
    error_ = reference_path + ": " + reason;
    return false;
  }
  if (!b_.open(path, opt)) {
    error_ = b_.error();
    return false;
  }
  // The reference is at index 0 and the second record's channels are at 1 onward, so width_ is
  // b_'s channel count plus one.
  ref_ = 0;
  names_ = {a_.names()[in_a_]};
  units_ = {a_.units()[in_a_]};
  for (std::size_t c = 0; c < b_.channels(); ++c) {
    names_.push_back(b_.names()[c]);
    units_.push_back(b_.units()[c]);
    resp_.push_back(c + 1);
  }
  width_ = names_.size();
  return true;
}

// values must hold max rows of width_ values. A return of 0 is the end, or an error when error_ is
// set.
std::size_t Rows::read(double* values, double* times, std::size_t max) {
  if (failed()) return 0;
  if (!pair_) {
    const std::size_t n = a_.read(values, times, max);
    if (n == 0 && a_.failed()) error_ = a_.error();
    return n;
  }
  // Each call reads n rows of the reference record first, then exactly n of the second, so the two
  // stay in step. Times come from the reference record only.
  const std::size_t wa = a_.channels(), wb = b_.channels();
  buf_a_.resize(max * wa);
  buf_b_.resize(max * wb);
  const std::size_t n = a_.read(buf_a_.data(), times, max);
  if (n == 0 && a_.failed()) {
    error_ = a_.error();
    return 0;
  }
  // As many rows of the responses, in as many reads as they take.
  std::size_t got = 0;
  while (got < n) {
    const std::size_t m = b_.read(buf_b_.data() + got * wb, nullptr, n - got);
    if (m == 0) break;
    got += m;
  }
  if (b_.failed()) {
    error_ = b_.error();
    return 0;
  }
  const bool a_ended = n == 0;
  if (got < n) {
    error_ = path_b_ + ": " + std::to_string(b_.rows()) +
             " rows, fewer than the reference's record " + path_a_ +
             ": the two must be of one length";
    return 0;
  }
  // Only after the reference record ends is the second probed for one more row, which would make
  // it longer.
  if (a_ended && b_.read(buf_b_.data(), nullptr, 1) != 0) {
    error_ = path_b_ + ": more rows than the " + std::to_string(a_.rows()) +
             " of the reference's record " + path_a_ + ": the two must be of one length";
    return 0;
  }
  if (a_ended) {
    const double ra = a_.rate(), rb = b_.rate();
    // Rates agree within a relative 1e-6: 1000 Hz accepts 1000.0005 Hz. A second record with no
    // rate is not compared.
    if (rb > 0 && std::fabs(ra - rb) > 1e-6 * ra) {
      error_ = path_b_ + ": a rate of " + g(rb) + " Hz, and the reference's record " +
               path_a_ + " one of " + g(ra) + " Hz: the two must be of one rate";
    }
    return 0;
  }
  // Each row is the reference record's channel in_a_, then every channel of the second record.
  for (std::size_t i = 0; i < n; ++i) {
    double* const row = values + i * width_;
    row[0] = buf_a_[i * wa + in_a_];
    for (std::size_t c = 0; c < wb; ++c) row[1 + c] = buf_b_[i * wb + c];
  }
  return n;
}

std::string Rows::notes() const { return pair_ ? a_.notes() + b_.notes() : a_.notes(); }

}  // namespace frf
