// The one record that holds all of the program's working state. Every routine
// of the analysis reads its inputs from here and leaves its results here; none
// takes arguments. Static storage, fixed size, nothing allocated at run time.
#pragma once

#include <cfloat>
#include <cstdint>

#include "result_format.h"
#include "textfile.h"

#if FLT_EVAL_METHOD != 0
#error "excess precision would change the single-precision results"
#endif

struct ComplexSample {
  float re;
  float im;
};

// The largest transform, 2^18 samples: also the most records a pass reads.
constexpr std::uint32_t kMaxSamples = 262144;
// log2(kMaxSamples): the most butterfly stages.
constexpr std::uint32_t kMaxStages = 18;
// Twiddle factors of the largest stage: half its span.
constexpr std::uint32_t kWorkEntries = kMaxSamples / 2;
// A file name slot: 259 characters and a terminator.
constexpr std::uint32_t kNameSize = 260;

static_assert((std::uint32_t{1} << kMaxStages) == kMaxSamples);

// File slots, numbered from 1 as the report lists them.
enum Slot : int { kInput = 1, kEsd = 2, kFft = 3, kPsd = 4 };
// The result files' names, by slot: the same in every folder a run writes.
inline constexpr const char* kResultNames[5] = {nullptr, nullptr, result_format::kEsdName,
                                                result_format::kFftName, result_format::kPsdName};

struct Workspace {
  ComplexSample samples[kMaxSamples];
  ComplexSample work[kWorkEntries];
  // The reorder's row of real parts, one per kept sample, beside work (which
  // holds them as pairs): work alone holds only half as many values as the
  // largest transform needs.
  float scratch[kMaxSamples];

  InFile input;          // slot 1, the time history
  OutFile files[5];      // slots 2..4: ESD, FFT magnitude, PSD (0 and 1 unused)
  char filenames[5][kNameSize];

  double pi;
  double tpi;

  std::uint32_t ns;
  std::uint32_t m;
  std::uint32_t nstages;

  double tfirst;
  double tlast;
  double dt;
  double sr;
  double tspan;
  double df;
  double ave;
  double rms;
  double sd;
  double kurtosis;

  int choice;
};

extern Workspace ws;

// Puts the workspace back as a fresh process finds it, for a process that
// analyses more than one record: the sample, work and scratch arrays, the
// counts and every value the reader and the spectra leave, all zero. The
// start-up constants (pi, tpi) and the files are left as they are.
void reset_workspace();
