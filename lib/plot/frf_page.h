// The page of a transfer function: |H1| (and |H2| dashed, the bounds of |H1|
// shaded) on log-log axes, the phase beneath it and the coherence beneath
// that, on one frequency axis; each resonance marked and labelled with its
// frequency and Q, and the lines below the coherence floor greyed.
#pragma once

#include <string>
#include <vector>

#include "result_format.h"

namespace plot {

// One response channel of a quarn-frf result.
struct FrfRecord {
  std::string name;  // as shown: "shaker.frf.csv: Bracket (g)"
  std::string file;
  std::string unit;  // "g/g", "" when unknown
  double min_coherence = 0.0;  // the floor the analysis judged its lines by
  std::vector<double> freq;
  std::vector<double> h1;
  std::vector<double> h2;     // empty when the result has none
  std::vector<double> phase;  // degrees
  std::vector<double> coherence;
  std::vector<double> lower;  // the bounds of |H1|; empty when there are none
  std::vector<double> upper;
};

// True when the name is that of a quarn-frf result.
inline bool is_frf_result(const std::string& path) {
  const std::string end = result_format::kFrfEnding;
  return path.size() >= end.size() && path.compare(path.size() - end.size(), end.size(), end) == 0;
}

// Reads a quarn-frf result and the params file beside it (which gives each
// column's role) into one record per channel, appended to out. Returns "" or
// the message, naming the file and line (a build without quarn-frf's
// library says it draws none).
std::string read_frf_file(const std::string& path, std::vector<FrfRecord>& out);

// What the page shows of the records: the frequencies from fmin to fmax
// (each 0: the records' own), and the unit of |H1| (empty: the first
// record's).
struct FrfView {
  double fmin = 0.0;
  double fmax = 0.0;
  std::string unit;
};

// Writes the page, width x height pixels, into svg; height grows to hold the
// legend. Returns "" or why there is nothing to draw.
std::string render_frf_page(const std::vector<FrfRecord>& records, const std::string& title,
                            const FrfView& view, int width, int& height, std::string& svg);

}  // namespace plot
