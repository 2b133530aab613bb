// The names and endings of every program's results: written here once, read
// by the programs that write them and by quarn-plot, which draws them.
#pragma once

#include <string>

namespace result_format {

// quarn's three spectra, the same names in every folder it writes: the ESD,
// the FFT magnitude and the PSD.
inline constexpr const char* kEsdName = "quarn.out";
inline constexpr const char* kFftName = "fft.out";
inline constexpr const char* kPsdName = "psd.out";

// The endings of the tools' results, each beside its parameters.
inline constexpr const char* kPsdEnding = ".psd.csv";
inline constexpr const char* kPsdParamsEnding = ".psd.params.csv";
// A PSD's exact sums, by which results are merged (quarn-psd --merge).
inline constexpr const char* kPsdSumsEnding = ".psd.sums.csv";
inline constexpr const char* kSrsEnding = ".srs.csv";
inline constexpr const char* kSrsParamsEnding = ".srs.params.csv";
inline constexpr const char* kFrfEnding = ".frf.csv";
inline constexpr const char* kFrfParamsEnding = ".frf.params.csv";

// What a result file holds, told by its ending.
enum class Kind { kNone, kPsd, kSrs };

// The kind of the result named `name`: kNone for any other name.
Kind result_kind(const std::string& name);

// The params file beside a result: "run.psd.csv" -> "run.psd.params.csv",
// "run.srs.csv" -> "run.srs.params.csv"; "" for any other name.
std::string params_path(const std::string& result);

// True for the name of a params file, which belongs to the result beside it.
bool is_params_file(const std::string& name);

}  // namespace result_format
