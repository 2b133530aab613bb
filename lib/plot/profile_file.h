// The text of a test profile or a shock requirement: one line a point, either
// a breakpoint, "FREQ LEVEL", or a slope, "FREQ SLOPE dB/oct", which gives
// the level at FREQ from the point before it. Read with the column reader,
// so that a profile's numbers are written as a record's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "columns.h"

namespace plot {

struct ProfileLine {
  double freq;         // Hz
  double value;        // the level, or the slope in dB/octave
  bool slope;          // value is a slope
  std::uint64_t line;  // 1-based, in the file
};

// Reads the lines of the profile at `path` as `reading` says (decimal
// commas, bad lines skipped). Returns "" or the message, "PATH:LINE: ..."; a
// third field other than "dB/oct" is refused. `note`, when given, says what
// was skipped.
std::string read_profile_lines(const std::string& path, const columns::Options& reading,
                               std::vector<ProfileLine>& out, std::string* note = nullptr);

struct Profile;

// What is said with the verdicts of a profile written with slopes: the level
// each slope line gives, then for a PSD profile its rms over its band, each
// line ended; "" for a profile of breakpoints alone. `profile` holds the
// breakpoints of `lines`, one for one.
std::string profile_lines_text(const std::string& path, const std::vector<ProfileLine>& lines,
                               const Profile& profile, bool srs);

}  // namespace plot
