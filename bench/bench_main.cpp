// Speed of each stage of a run at the largest record (262,144 samples):
// the reader's two passes, the number conversion of an output field, the
// reorder and transform, and the writing of the three files.
//   cmake --workflow --preset bench && build/bench/bench/quarn_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "console.h"
#include "numfmt.h"
#include "reader.h"
#include "reorder.h"
#include "spectra.h"
#include "transform.h"
#include "workspace.h"
#include "workspace_reset.h"

namespace {

constexpr std::uint32_t kRecords = 262144;

// The console goes to /dev/null while the routines run; the benchmark's
// own report stays on the terminal.
class Quiet {
 public:
  Quiet() {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
  }
  ~Quiet() {
    console_flush();
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

// A temporary directory holding a random-vibration record of kRecords lines,
// in the layout a data recorder writes ("%.6f %.6f").
const std::string& workdir() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/quarn-bench-XXXXXX";
    std::string d = mkdtemp(tmpl);
    std::FILE* f = std::fopen((d + "/input.txt").c_str(), "w");
    std::mt19937_64 rng(7);
    std::normal_distribution<double> noise(0.0, 3.0);
    for (std::uint32_t i = 0; i < kRecords; ++i) {
      std::fprintf(f, "%.6f %.6f\n", i * 1.0e-4, noise(rng));
    }
    std::fclose(f);
    return d;
  }();
  return dir;
}

void BM_ReadData(benchmark::State& state) {
  const std::string input = workdir() + "/input.txt";
  Quiet quiet;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    reset_workspace();
    state.ResumeTiming();
    ws.input.open(input.c_str());
    readdata();
    benchmark::DoNotOptimize(ws.ave);
  }
  std::FILE* f = std::fopen(input.c_str(), "r");
  std::fseek(f, 0, SEEK_END);
  bytes = std::ftell(f);
  std::fclose(f);
  // Both passes read the whole file.
  state.SetBytesProcessed(2 * bytes * state.iterations());
}
BENCHMARK(BM_ReadData)->Unit(benchmark::kMillisecond);

void BM_FormatField(benchmark::State& state) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> mant(1.0, 10.0);
  std::uniform_int_distribution<int> expo(-12, 4);
  constexpr int kValues = 4096;
  static double values[kValues];
  for (double& v : values) v = mant(rng) * std::pow(10.0, expo(rng));
  char out[numfmt::kMaxField];
  for (auto _ : state) {
    for (double v : values) {
      benchmark::DoNotOptimize(numfmt::fmt_e(out, v, 15, 6));
    }
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_FormatField);

void load_record() {
  reset_workspace();
  std::mt19937_64 rng(3);
  std::normal_distribution<float> noise(0.0f, 3.0f);
  ws.m = kRecords;
  ws.nstages = 18;
  ws.ns = kRecords;
  ws.dt = 1.0e-4;
  ws.df = 1.0 / ((kRecords - 1) * 1.0e-4);
  for (std::uint32_t i = 0; i < kRecords; ++i) ws.samples[i] = ComplexSample{noise(rng), 0.0f};
}

void BM_ReorderAndTransform(benchmark::State& state) {
  Quiet quiet;
  for (auto _ : state) {
    state.PauseTiming();
    load_record();
    state.ResumeTiming();
    reorder();
    std::memset(ws.work, 0, sizeof ws.work);
    ctstages();
  }
}
BENCHMARK(BM_ReorderAndTransform)->Unit(benchmark::kMillisecond);

void BM_OutSpectra(benchmark::State& state) {
  const std::string dir = workdir();
  Quiet quiet;
  for (auto _ : state) {
    state.PauseTiming();
    load_record();
    for (int slot = kEsd; slot <= kPsd; ++slot) {
      const char* names[] = {"", "", "/quarn.out", "/fft.out", "/psd.out"};
      ws.files[slot].open((dir + names[slot]).c_str());
    }
    state.ResumeTiming();
    outspectra();
    for (int slot = kEsd; slot <= kPsd; ++slot) ws.files[slot].close();
  }
}
BENCHMARK(BM_OutSpectra)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
