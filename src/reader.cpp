#include "reader.h"

#include <cmath>
#include <cstdint>

#include "message.h"
#include "numscan.h"
#include "workspace.h"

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
    sum4 += std::pow(x, 4.0);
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
