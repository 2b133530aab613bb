// The names and endings of every program's results: written here once, read
// by the programs that write them and by quarn-plot, which draws them.
#pragma once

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

}  // namespace result_format
