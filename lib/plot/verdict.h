// The verdict of a record against a test profile: whether its lines cover the
// checked band, how much of the band lies outside the tolerance, how far it
// strays, and how its rms compares. Every decision about a line (is it
// outside?) is made here; the page and the summary read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "profile.h"

namespace plot {

// One curve to draw and judge: a PSD (units^2/Hz) or, for a shock, an SRS
// (peak acceleration, units) against frequency.
struct Record {
  std::string name;     // as shown: "run.psd.csv", "run.psd.csv: x"
  std::string file;     // the file it came from
  std::string channel;  // the column's name in the file, "" for a plain file
  std::string unit;     // "g", "" when unknown
  std::string params;   // the analysis parameters as shown, "" when unknown
  std::string input;    // the record an SRS was computed from, "" when unknown
  std::string input_channel;  // the channel's name there
  double rate_hz = 0.0;       // its sample rate, 0 when unknown
  bool srs = false;
  std::vector<double> freq;  // Hz, increasing
  std::vector<double> value;
  // A PSD's confidence bounds, line by line; empty when the file gives none.
  std::vector<double> lower;
  std::vector<double> upper;
  std::vector<std::uint64_t> lines;  // the file's line of each value, when read from a file
};

// The overall rms of a PSD: the square root of the sum of PSD x delta f over
// the lines with a finite PSD, each line standing for delta f around it and
// counting the part inside [fmin, fmax]; delta f is the span of the
// frequencies over the number of steps. `known` is false when that step is
// not a positive number.
struct PsdRms {
  bool known = false;
  double value = 0.0;
};
PsdRms psd_rms(const std::vector<double>& freq, const std::vector<double>& psd, double fmin,
               double fmax);

// The first of the values below zero, or values.size(): a PSD is a mean
// square, and a file holding a negative one is no PSD to draw or sum.
std::size_t first_negative(const std::vector<double>& values);

// What a run that finds one says, after the file and line.
std::string negative_psd_message(double value);

// What is checked and what passes.
struct Rules {
  Tolerance tolerance{-3.0, 3.0};
  double band_lo = 0.0;  // the checked band, Hz; inside the profile's band
  double band_hi = 0.0;
  double allow_pct = 0.0;  // share of the band's width that may lie outside, %
  double rms_tolerance = 1.0;
  bool rms = true;  // judge the rms too (a PSD); an SRS is judged by its lines only
};

// A line outside the limits: its index in the record and how far beyond its
// limit it lies, dB (infinite for a PSD of zero; not finite lines have NaN).
struct Outside {
  std::size_t index;
  double excess_db;
};

struct Verdict {
  bool covers = false;      // the lines reach both ends of the band
  double first_freq = 0.0;  // the record's first and last line, Hz
  double last_freq = 0.0;
  std::size_t lines = 0;    // lines in the band
  std::size_t within = 0;   // of them, within the tolerance
  std::size_t below = 0;    // under the lower limit (a level of zero, or below, too)
  std::size_t above = 0;    // over the upper limit
  std::size_t invalid = 0;  // not a number or infinite: outside, and in no excursion
  std::vector<Outside> outside;
  double band_width = 0.0;     // Hz
  double outside_width = 0.0;  // of the band, the lines outside stand for, Hz
  // The lowest and highest of the lines' levels against the profile, dB, and
  // where they are; meaningful when lines > invalid.
  double lowest_db = 0.0;
  double lowest_freq = 0.0;
  double highest_db = 0.0;
  double highest_freq = 0.0;
  PsdRms rms;  // the record's rms over the band
  double profile_rms = 0.0;
  double rms_db = 0.0;  // 20·log10(rms / profile_rms) when rms.known
  bool pass = false;
  std::string reason;  // why it fails, "" when it passes
  double outside_pct() const { return band_width > 0.0 ? 100.0 * outside_width / band_width : 0.0; }
};

// The record's level against the profile where it strays furthest toward or
// beyond a limit of the tolerance: the highest level or the lowest, whichever
// lies further past (or less far inside) its limit. `known` is false when no
// line in the band has a finite level.
struct Excursion {
  bool known = false;
  double db = 0.0;
  double freq = 0.0;
};
Excursion worst_excursion(const Verdict& v, const Rules& rules);

// Judges the record's lines whose frequency lies in the rules' band. A record
// passes when its lines cover the band, the lines outside the limits stand for
// no more than allow_pct of the band's width, and (with rules.rms) its band
// rms is within rms_tolerance dB of the profile's.
Verdict judge(const Record& r, const Profile& p, const Rules& rules);

// The profile's mean square over [f1, f2], inside its band.
double profile_mean_square(const Profile& p, double f1, double f2);

// The verdict as one line for the standard output, without its line end.
std::string verdict_line(const Record& r, const Verdict& v, const Rules& rules);

// A tolerance as it is shown: "-3/+3 dB".
std::string tolerance_text(const Tolerance& t);

// A level in dB with its sign and two decimals: "+6.02", "-0.41", "0.00".
std::string signed_db(double db);

}  // namespace plot
