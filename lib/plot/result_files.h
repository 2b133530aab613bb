// The three result files of an analysis run, read and checked line by line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "result_format.h"

namespace plot {

// One result file: the frequency column and the value column.
struct Column {
  std::vector<double> freq;
  std::vector<double> value;
};

// The three spectra of one run. Line i of every file has the same frequency.
struct ResultFiles {
  std::vector<double> freq;
  std::vector<double> fft;  // "fft.out", FFT magnitude, units
  std::vector<double> psd;  // "psd.out", PSD, units^2/Hz
  std::vector<double> esd;  // "quarn.out", ESD, units^2 sec/Hz
  std::size_t lines() const { return freq.size(); }
};

inline constexpr const char* kEsdFile = result_format::kEsdName;
inline constexpr const char* kFftFile = result_format::kFftName;
inline constexpr const char* kPsdFile = result_format::kPsdName;

// Reads one value of a result file's field: an e-style number, or one of the
// spellings the analysis writes for values that are not finite
// (1.#INF00e+000, -1.#INF00e+000, -1.#IND00e+000, 1.#QNAN0e+000 and its
// negative). Returns false when the text is anything else.
bool parse_field(const char* first, const char* last, double& out);

// Parses the text of one result file named `name` (used in messages).
// Returns "" and fills `out`, or returns a message that says what is wrong.
std::string parse_result_text(const std::string& text, const char* name, Column& out);

// Reads "quarn.out", "fft.out" and "psd.out" from directory `dir` ("" for the
// working directory). Returns "" and fills `out`, or the message of the first
// problem found: a missing or unreadable file, an empty file, a malformed line,
// files of different lengths or with different frequencies.
std::string read_result_files(const std::string& dir, ResultFiles& out);

}  // namespace plot
