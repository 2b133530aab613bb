/*
 * Scales every transformed sample by 1/m in place, then, for each bin below m/2, writes its
 * frequency and one value to each of three files: the FFT magnitude, the PSD and the ESD. Bin 0 is
 * taken as it is; every other bin is doubled.
 */
#include "spectra.h"

#include <cmath>
#include <cstring>

#include "message.h"
#include "numfmt.h"
#include "workspace.h"

namespace {

constexpr int kFieldWidth = 15;
constexpr std::size_t kLineLength = 2 * kFieldWidth + 2;  // before the CR LF

// Writes one "%15.6e %15.6e " line whose first field is already formatted.
void write_line(OutFile& file, const char* freq_field, double value) {
  // Reserves room for the whole line plus one more maximal field, because the value field's width
  // comes from fmt_e's returned length rather than from kFieldWidth.
  char* line = file.line_space(kLineLength + numfmt::kMaxField);
  std::memcpy(line, freq_field, kFieldWidth);
  line[kFieldWidth] = ' ';
  const std::size_t n = numfmt::fmt_e(line + kFieldWidth + 1, value, kFieldWidth, 6);
  line[kFieldWidth + 1 + n] = ' ';
  file.end_line(kFieldWidth + 2 + n);
}

}  // namespace

void outspectra() {
  const std::uint32_t m = ws.m;
  const double TF = static_cast<double>(m) * ws.dt;
  say("\n\n  TF = %12.4g sec\n", TF);

  const float divisor = static_cast<float>(m);
  const std::uint32_t half = m / 2;
  for (std::uint32_t i = 0; i < m; ++i) {
    ComplexSample& x = ws.samples[i];
    // All m samples are divided, including the upper half that is skipped below, so the whole
    // array is left scaled.
    x.re = static_cast<float>(static_cast<double>(x.re) / static_cast<double>(divisor));
    x.im = static_cast<float>(static_cast<double>(x.im) / static_cast<double>(divisor));
    if (i >= half) continue;  // the bin at m/2 and the upper half are not written

    const double freq = static_cast<double>(i) * ws.df;
    const double re = static_cast<double>(x.re);
    const double im = static_cast<double>(x.im);
    const double mag = std::sqrt(std::pow(re, 2.0) + std::pow(im, 2.0));
    double fft;
    double psd;
    if (i == 0) {
      fft = mag;
      psd = std::pow(mag, 2.0) / ws.df;
    } else {
      fft = 2.0 * mag;
      // Equals 2·mag²/df; for example mag 0.5 and df 1 give fft 1.0 and psd 0.5.
      psd = std::pow(2.0 * mag, 2.0) * 0.5 / ws.df;
    }
    // TF is m·dt; for example m = 1024 and dt = 0.001 give TF = 1.024.
    const double esd = psd * TF;

    // The frequency column is the same in all three files: format it once.
    char freq_field[numfmt::kMaxField];
    numfmt::fmt_e(freq_field, freq, kFieldWidth, 6);
    write_line(ws.files[kFft], freq_field, fft);
    write_line(ws.files[kEsd], freq_field, esd);
    write_line(ws.files[kPsd], freq_field, psd);
  }

  say("\n\n Single-sided Energy Spectral Density written to:  quarn.out \n");
  say("\n  Format: freq (Hz)  spectrum(units^2 sec/Hz) \n");
  say("\n\n Single-sided, PSD written to:  psd.out \n");
  say("\n  Format: freq (Hz)  magnitude(units^2/Hz) \n");
  say("\n\n Single-sided, full-amplitude FFT magnitude output data written to:  fft.out \n");
  say("\n  Format: freq (Hz)  magnitude(units) \n");
  say("\n\n Please call the output files into your own plotting program.");
}
