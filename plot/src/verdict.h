// The verdict of a record against a test profile: how much of the record's
// PSD lies within the tolerance of the profile, how far it strays, and how its
// rms compares.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "profile.h"

namespace plot {

// One PSD to draw and judge: its name (the file it came from) and its lines.
struct Record {
  std::string name;
  std::vector<double> freq;  // Hz, increasing
  std::vector<double> psd;   // units^2/Hz
};

// The overall rms of a PSD: the square root of the sum of PSD x delta f over
// the lines with a finite PSD, delta f the span of the frequencies over the
// number of steps. `known` is false when that step is not a positive number.
struct PsdRms {
  bool known = false;
  double value = 0.0;
};
PsdRms psd_rms(const std::vector<double>& freq, const std::vector<double>& psd, double fmin,
               double fmax);

struct Verdict {
  std::size_t lines = 0;    // lines in the profile's band
  std::size_t within = 0;   // of them, within the tolerance
  std::size_t below = 0;    // under the lower limit (a PSD of zero, or below, too)
  std::size_t above = 0;    // over the upper limit
  std::size_t invalid = 0;  // not a number or infinite: outside, and in no excursion
  // The lowest and highest of the lines' levels against the profile, dB, and
  // where they are; meaningful when lines > invalid.
  double lowest_db = 0.0;
  double lowest_freq = 0.0;
  double highest_db = 0.0;
  double highest_freq = 0.0;
  PsdRms rms;               // the record's rms over the profile's band
  double profile_rms = 0.0;
  double rms_db = 0.0;      // 20·log10(rms / profile_rms) when rms.known
  // Every line of the band within the tolerance, and the rms within
  // rms_tolerance dB of the profile's.
  bool passes(double rms_tolerance) const;
};

// Judges the record's lines whose frequency lies in the profile's band.
Verdict judge(const Record& r, const Profile& p, const Tolerance& t);

// The verdict as one line for the standard output, without its line end.
std::string verdict_line(const std::string& name, const Verdict& v, const Profile& p,
                         const Tolerance& t, double rms_tolerance);

// A tolerance as it is shown: "-3/+3 dB".
std::string tolerance_text(const Tolerance& t);

// A level in dB with its sign and two decimals: "+6.02", "-0.41", "0.00".
std::string signed_db(double db);

}  // namespace plot
