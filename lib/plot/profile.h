// A test profile: PSD breakpoints joined by straight lines on log-log axes
// (a constant slope in dB/octave between breakpoints), its tolerance band and
// its exact rms.
#pragma once

#include <string>
#include <vector>

namespace plot {

struct Breakpoint {
  double freq;  // Hz
  double psd;   // units^2/Hz
};

// Breakpoints in strictly increasing frequency, every frequency and PSD
// positive and finite, at least two of them.
struct Profile {
  std::vector<Breakpoint> points;
  double fmin() const { return points.front().freq; }
  double fmax() const { return points.back().freq; }
};

struct ProfileLine;

// The breakpoints of a profile's lines (profile_file.h): a slope line's level
// from the point before it, db_per_decade(srs) dB a decade of level. Returns
// "" or what is wrong (a slope with no point before it, a level beyond the
// doubles), with the 0-based index of that line in `bad`.
std::string derive_breakpoints(const std::vector<ProfileLine>& lines, bool srs,
                               std::vector<Breakpoint>& points, std::size_t& bad);

// Returns "" when the breakpoints make a profile, else what is wrong with the
// first one that does not (its 0-based index in `bad`).
std::string check_profile(const std::vector<Breakpoint>& points, std::size_t& bad);

// The profile's PSD at f: the straight line on log-log axes between the
// breakpoints either side. Requires fmin() <= f <= fmax().
double profile_at(const Profile& p, double f);

// The integral of one segment of constant log-log slope from (f1, p1) to
// (f2, p2): the mean square it adds. Exact, including the slope of
// -10·log10(2) dB/octave (PSD falling as 1/f), where the power-law formula
// would divide by zero. Requires 0 < f1 < f2 and p1, p2 > 0.
double segment_mean_square(const Breakpoint& a, const Breakpoint& b);

// The profile's rms: the square root of its integral over its band.
double profile_rms(const Profile& p);

// The slope of a segment in dB/octave.
double slope_db_per_octave(const Breakpoint& a, const Breakpoint& b);

// The tolerance around the profile in dB: lines from below (<= 0) to above
// (>= 0) the profile's dB level are within it.
struct Tolerance {
  double below;
  double above;
};

// Reads "3" (the same on both sides) or "-3:+6" (below, above). Returns ""
// or what is wrong with the text.
std::string parse_tolerance(const std::string& text, Tolerance& out);

// The dB of a level: a PSD is a power, 10 dB a decade; an SRS (peak
// acceleration) an amplitude, 20 dB a decade.
double db_per_decade(bool srs);

// A ratio of two levels in dB: db_per_decade(srs)·log10(a / b).
double level_db(double a, double b, bool srs);

}  // namespace plot
