#include "reader.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "message.h"
#include "numscan.h"
#include "workspace.h"

// pow(x, 4.0) of an amplitude, the same to the bit, mostly without calling it.
// x is a float widened to double: x * x is exact (24 bits squared fit in 53),
// so (x * x) * (x * x) is the correctly rounded fourth power, and Dekker's
// exact product gives what that rounding left out. The power function is
// within 0.54 units in the last place of the true value, so it returns the
// same correctly rounded value, except possibly where the true value lies
// within 0.04 units of a rounding midpoint; those (within 1/16 here), powers
// of two, and values that are not finite go to the power function itself.
double fourth_power(double x) {
  const double s = x * x;
  const double y = s * s;
  const double c = 134217729.0 * s;  // 2^27 + 1: splits s into two halves
  const double hi = c - (c - s);
  const double lo = s - hi;
  const double left_out = ((hi * hi - y) + 2.0 * hi * lo) + lo * lo;  // s * s - y, exact
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(y);
  const double ulp = std::bit_cast<double>(bits & 0x7FF0000000000000u) * 0x1p-52;
  const double from_midpoint = std::fabs(std::fabs(left_out) - 0.5 * ulp);
  const bool power_of_two = (bits & 0x000FFFFFFFFFFFFFu) == 0;
  if (from_midpoint * 16.0 < ulp || power_of_two || !std::isfinite(y) || ulp == 0.0) {
    return std::pow(x, 4.0);
  }
  return y;
}

void readdata() {
  InFile& in = ws.input;
  say("\n\n reading time history ");

  // The first record is counted even when nothing of it could be read.
  if (numscan::read_record(in, ws.tfirst, ws.samples[0].re) == 0) say("\n fscanf error ");

  // First pass: count the records, at most as many as the transform can take;
  // whatever follows them is never read.
  std::uint32_t c = 1;
  double time = 0.0;  // the times after the first; nothing reads them
  while (c < kMaxSamples) {
    if (numscan::read_record(in, time, ws.samples[c].re) == 0) break;
    ++c;
  }
  ws.ns = c;

  // The largest power of two not above the count.
  std::uint32_t i = 1;
  while (i <= kMaxStages && (std::uint32_t{1} << i) <= ws.ns) ++i;
  ws.m = std::uint32_t{1} << (i - 1);
  ws.nstages = i - 1;

  // Second pass over the first m records. The statistics describe these kept
  // samples, the ones that go into the transform: the sums run over the
  // amplitudes as stored by this pass (zero where a record had a time only),
  // so that ave is the mean of exactly what meanremoval subtracts it from.
  in.rewind();
  double sum1 = 0.0;
  double sum2 = 0.0;
  double sum4 = 0.0;
  c = 0;
  while (c < ws.m) {
    if (numscan::read_record(in, ws.tlast, ws.samples[c].re) == 0) break;
    const double x = static_cast<double>(ws.samples[c].re);
    sum1 += x;
    sum2 += std::pow(x, 2.0);
    sum4 += fourth_power(x);
    ++c;
  }
  ws.ns = c;

  say("\n\n  %ld samples will be used for FFT\n", ws.m);

  if (ws.ns <= 1) {
    say("\n  dt error ");
  } else {
    const double n = static_cast<double>(ws.ns);
    ws.dt = (ws.tlast - ws.tfirst) / (n - 1.0);
    ws.sr = 1.0 / ws.dt;
    ws.tspan = ws.tlast - ws.tfirst;
    ws.df = 1.0 / ws.tspan;
    ws.ave = sum1 / n;
    ws.rms = std::sqrt(sum2 / n);
    // About the mean, from the mean square less the squared mean; rounding
    // can make the difference slightly negative, and that is let through.
    ws.sd = std::sqrt(std::pow(ws.rms, 2.0) - std::pow(ws.ave, 2.0));
    // The fourth moment about zero over the fourth power of sd.
    ws.kurtosis = sum4 / (std::pow(ws.sd, 4.0) * n);

    say("\n samples= %ld ", ws.ns);
    say("\n dt = %10.5g sec  sr= %12.6e samples/sec", ws.dt, ws.sr);
    say("\n\n time span= %12.6g sec to %12.6g sec", ws.tfirst, ws.tlast);
    say("\n\n  ave= %9.4g G    std dev = %9.4g G   rms= %9.4g G", ws.ave, ws.sd, ws.rms);
    say("\n kurtosis= %9.4g", ws.kurtosis);
    say("\n");
    say("\n delta f= %14.4g Hz", ws.df);
  }

  in.close();
}

void meanremoval() {
  say("\n mean removal");
  for (std::uint32_t k = 0; k < ws.m; ++k) {
    ws.samples[k].re = static_cast<float>(static_cast<double>(ws.samples[k].re) - ws.ave);
  }
}
